// Latency of handshakes and GET /newphase.txt against a draw service already
// listening, from concurrent clients on loopback: CLIENTS of each kind, each
// asking again as soon as it has its answer, so that a slow kind cannot hide
// how the other fares. Medians and p99 per kind, and how many failed or took
// longer than the client's 15 s time-out.
//   drawservice_latency PORT [SECONDS] [CLIENTS]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double>& sorted, double p) {
    if (sorted.empty()) {
        return 0.0;
    }
    const auto at = std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())));
    return sorted[at];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: drawservice_latency PORT [SECONDS] [CLIENTS]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const int clients = argc > 3 ? std::atoi(argv[3]) : 4;
    std::atomic<bool> stop{false};
    std::atomic<long> failed{0};
    std::mutex mutex;
    std::vector<double> handshakes;  // ms
    std::vector<double> polls;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2 * clients; ++i) {
        const bool handshake = i % 2 == 0;
        threads.emplace_back([&, handshake] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(std::chrono::seconds(15));
            std::vector<double> mine;
            while (!stop) {
                const auto start = Clock::now();
                const auto res = handshake ? client.Post("/appinit.php", "DATA=GETRAND?1796961600",
                                                         "application/x-www-form-urlencoded")
                                           : client.Get("/newphase.txt");
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (res && res->status == 200 && !res->body.empty()) {
                    mine.push_back(ms);
                } else {
                    ++failed;
                }
            }
            std::lock_guard lock(mutex);
            auto& all = handshake ? handshakes : polls;
            all.insert(all.end(), mine.begin(), mine.end());
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : threads) {
        t.join();
    }
    std::sort(handshakes.begin(), handshakes.end());
    std::sort(polls.begin(), polls.end());
    std::printf("handshake p50 %.2f ms p99 %.2f ms max %.2f ms (%zu); newphase p50 %.2f ms p99 "
                "%.2f ms max %.2f ms (%zu); %ld failed\n",
                percentile(handshakes, 0.5), percentile(handshakes, 0.99),
                handshakes.empty() ? 0.0 : handshakes.back(), handshakes.size(),
                percentile(polls, 0.5), percentile(polls, 0.99), polls.empty() ? 0.0 : polls.back(),
                polls.size(), failed.load());
    return 0;
}
