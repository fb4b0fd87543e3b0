// Drives the protocol through the balancer while the instance that keeps the
// schedule is killed, then checks what clients saw and what the store holds.
//   failover_client NGINX_PORT LEADER_PID LEADER_PORT SURVIVOR_PORT DEMO_INTERVAL
// Exit 0 when every check holds; one line per finding on stdout.
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "drawservice/schedule/draw_schedule.h"
#include "service/codec/codec.h"
#include "service/codec/draw_time.h"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

constexpr int kClients = 24;
constexpr auto kBeforeKill = std::chrono::seconds(4);
constexpr auto kAfterTakeover = std::chrono::seconds(5);
constexpr auto kTakeoverLimit = std::chrono::seconds(10);

struct Pair {
    Clock::time_point handshakeStart;
    bool ok = false;
    std::string why;
};

struct Seen {
    std::mutex mutex;
    std::map<std::string, std::string> numbersByIssue;  // from newestdraw answers
    std::vector<Pair> pairs;
};

std::string callBody(const std::string& key, int rand, const std::string& funname,
                     const std::vector<std::string>& param) {
    Json envelope;
    envelope["rand"] = std::to_string(rand);
    envelope["funname"] = funname;
    envelope["appid"] = "1412";
    envelope["param"] = param;
    return "DATA=" + quorsa::codec::encodeBody(quorsa::codec::urlEscape(envelope.dump()), key);
}

// A fresh handshake and one call; the answer's JSON, or null with `why`.
Json call(httplib::Client& client, const std::string& funname,
          const std::vector<std::string>& param, int rand, std::string& why) {
    const auto handshake =
        client.Post("/appinit.php", "DATA=GETRAND?1796961600", "application/x-www-form-urlencoded");
    if (!handshake || handshake->status != 200) {
        why = handshake ? "handshake HTTP " + std::to_string(handshake->status)
                        : "handshake: " + httplib::to_string(handshake.error());
        return nullptr;
    }
    const Json key = Json::parse(handshake->body, nullptr, false);
    if (!key.is_object() || key.value("errcode", -1) != 0) {
        why = "handshake refused: " + handshake->body;
        return nullptr;
    }
    const auto answer = client.Post("/draw.php", callBody(key.value("data", ""), rand, funname, param),
                                    "application/x-www-form-urlencoded");
    if (!answer || answer->status != 200) {
        why = answer ? "call HTTP " + std::to_string(answer->status)
                     : "call: " + httplib::to_string(answer.error());
        return nullptr;
    }
    Json json = Json::parse(answer->body, nullptr, false);
    if (!json.is_object() || json.value("errcode", -1) != 0) {
        why = "call refused: " + answer->body.substr(0, 120);
        return nullptr;
    }
    return json;
}

bool refusesConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
    ::close(fd);
    return refused;
}

std::string newestIssue(int port) {
    httplib::Client client("127.0.0.1", port);
    const auto res = client.Get("/newphase.txt");
    return res && res->status == 200 ? res->body : std::string();
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: failover_client NGINX_PORT LEADER_PID LEADER_PORT SURVIVOR_PORT "
                             "DEMO_INTERVAL\n");
        return 2;
    }
    const int nginxPort = std::atoi(argv[1]);
    const pid_t leaderPid = std::atoi(argv[2]);
    const int leaderPort = std::atoi(argv[3]);
    const int survivorPort = std::atoi(argv[4]);
    const int interval = std::atoi(argv[5]);
    bool passed = true;
    auto fail = [&](const std::string& what) {
        std::printf("FAIL %s\n", what.c_str());
        passed = false;
    };

    Seen seen;
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", nginxPort);
            // Clients from many addresses, so that the balancer spreads them.
            client.set_interface("127.1.0." + std::to_string(i + 1));
            client.set_connection_timeout(std::chrono::seconds(5));
            client.set_read_timeout(std::chrono::seconds(5));
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            int rand = i * 1000;
            while (!stop) {
                Pair pair;
                pair.handshakeStart = Clock::now();
                ++rand;
                const Json answer = call(client, "newestdraw", {}, rand, pair.why);
                pair.ok = !answer.is_null();
                std::string issue, numbers;
                if (pair.ok) {
                    const Json data = Json::parse(
                        quorsa::codec::decodeData(answer.value("data", ""), rand), nullptr, false);
                    const std::string text = data.is_object() ? data.value("data", "") : "";
                    // prefix| |seq| |time| |numbers| |seed| |...
                    std::vector<std::string> parts;
                    for (std::size_t at = 0;;) {
                        const std::size_t next = text.find("| |", at);
                        parts.push_back(text.substr(at, next - at));
                        if (next == std::string::npos) {
                            break;
                        }
                        at = next + 3;
                    }
                    if (parts.size() < 4) {
                        pair.ok = false;
                        pair.why = "newestdraw answer unreadable: " + text;
                    } else {
                        issue = parts[0] + parts[1];
                        numbers = parts[3];
                    }
                }
                std::lock_guard lock(seen.mutex);
                seen.pairs.push_back(pair);
                if (!issue.empty()) {
                    auto [at, inserted] = seen.numbersByIssue.emplace(issue, numbers);
                    if (!inserted && at->second != numbers) {
                        seen.pairs.back().ok = false;
                        seen.pairs.back().why = "issue " + issue + " answered as " + at->second +
                                                " and as " + numbers;
                    }
                }
            }
        });
    }

    const auto started = Clock::now();
    std::this_thread::sleep_for(kBeforeKill);
    ::kill(leaderPid, SIGKILL);
    while (!refusesConnections(leaderPort)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto killed = Clock::now();
    // Whatever the dead leader drew is stored now; a newer draw is the new leader's.
    const std::string newestAtKill = newestIssue(survivorPort);
    std::string newest = newestAtKill;
    while (newest <= newestAtKill && Clock::now() - killed < kTakeoverLimit + std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        newest = newestIssue(survivorPort);
    }
    const auto takenOver = Clock::now();
    const double takeover = seconds(takenOver - killed);
    std::printf("takeover %.3f s (newest at kill %s, first new draw %s)\n", takeover,
                newestAtKill.c_str(), newest.c_str());
    if (newest <= newestAtKill || takenOver - killed > kTakeoverLimit) {
        fail("no other instance kept the schedule within 10 s");
    }
    std::this_thread::sleep_for(kAfterTakeover);
    stop = true;
    for (auto& t : clients) {
        t.join();
    }

    // Every call begun on a fresh handshake after the kill succeeded.
    long before = 0, beforeFailed = 0, after = 0, afterFailed = 0, acrossFailed = 0;
    std::string firstWhy;
    for (const Pair& pair : seen.pairs) {
        if (pair.handshakeStart >= killed) {
            ++after;
            if (!pair.ok) {
                ++afterFailed;
                firstWhy = firstWhy.empty() ? pair.why : firstWhy;
            }
        } else {
            ++before;
            beforeFailed += pair.ok ? 0 : 1;
            acrossFailed += pair.ok ? 0 : 1;
        }
    }
    std::printf("calls: %ld before the kill (%ld failed, those in flight at the kill), "
                "%ld after over %.1f s (%ld failed)\n",
                before, beforeFailed, after, seconds(Clock::now() - killed), afterFailed);
    if (after == 0 || afterFailed > 0) {
        fail("calls after the failover failed: " + firstWhy);
    }

    // No draw lost, doubled or changed: the stored run is gapless on the
    // schedule and holds every draw clients were shown.
    httplib::Client client("127.0.0.1", nginxPort);
    std::string why;
    const Json rows = call(client, "select_draw", {"", "1000"}, 1, why);
    if (rows.is_null()) {
        fail("select_draw: " + why);
        return 1;
    }
    const Json inner = rows["data"].is_string()
                           ? Json::parse(rows["data"].get<std::string>(), nullptr, false)
                           : rows["data"];
    const std::string text = inner.is_object() ? inner.value("data", "") : "";
    std::map<std::string, std::string> stored;
    long previousLinear = -1, previousUnix = -1, gaps = 0, doubles = 0;
    std::size_t at = 0;
    const double runSeconds = seconds(Clock::now() - started);
    while (at < text.size()) {
        const std::size_t end = std::min(text.find("\r\n", at), text.size());
        const std::string row = text.substr(at, end - at);
        at = end + 2;
        std::vector<std::string> f;
        for (std::size_t p = 0;;) {
            const std::size_t n = row.find("|+|", p);
            f.push_back(row.substr(p, n - p));
            if (n == std::string::npos) {
                break;
            }
            p = n + 3;
        }
        if (f.size() != 5) {
            fail("unreadable row " + row);
            continue;
        }
        const auto linear = quorsa::drawservice::linearFromIssue(f[0] + f[1]);
        const auto unix = quorsa::codec::parseDrawTime(f[2]);
        if (!linear || !unix) {
            fail("bad row " + row);
            continue;
        }
        if (!stored.emplace(f[0] + f[1], f[3]).second) {
            ++doubles;
        }
        // Newest first: each row is one issue and one interval before the last.
        if (previousLinear >= 0 && (*linear != previousLinear - 1 || *unix != previousUnix - interval)) {
            ++gaps;
        }
        previousLinear = *linear;
        previousUnix = *unix;
        if (stored.size() > static_cast<std::size_t>(runSeconds / interval) + 5) {
            break;  // older than the run
        }
    }
    long missing = 0, changed = 0;
    for (const auto& [issue, numbers] : seen.numbersByIssue) {
        const auto it = stored.find(issue);
        missing += it == stored.end() ? 1 : 0;
        changed += it != stored.end() && it->second != numbers ? 1 : 0;
    }
    std::printf("draws: %zu stored over the run, %zu shown to clients; %ld gaps, %ld doubled, "
                "%ld shown but not stored, %ld changed\n",
                stored.size(), seen.numbersByIssue.size(), gaps, doubles, missing, changed);
    if (gaps || doubles || missing || changed || seen.numbersByIssue.empty()) {
        fail("the draws are not one gapless run holding every draw shown");
    }
    std::printf("%s\n", passed ? "PASS" : "FAILED");
    return passed ? 0 : 1;
}
