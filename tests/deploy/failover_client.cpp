// Clients as the real client behaves: "init" at the address they were given,
// then every handshake, call and newest-issue poll at the addresses "init"
// announced. They run until SIGTERM while the script kills, stops and wakes
// instances, then check what they saw and what the store holds.
//   failover_client STATUS_FILE START_URL DEMO_INTERVAL [BIND_ADDRESS...]
// START_URL is the balancer's public address (http://HOST:PORT). The script
// sends SIGUSR1 just after it killed the schedule's keeper and SIGUSR2 just
// after it stopped the next one. STATUS_FILE holds the count of successful
// calls so far. Exit 0 when every check holds; one line per finding on stdout.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "drawservice/schedule/draw_schedule.h"
#include "service/codec/codec.h"
#include "service/codec/draw_time.h"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

struct Url {
    std::string host;
    int port = 80;
    std::string path;
};

// http://HOST[:PORT][/PATH]; nullopt for anything else.
std::optional<Url> parseUrl(const std::string& text) {
    const std::string scheme = "http://";
    if (text.rfind(scheme, 0) != 0) {
        return std::nullopt;
    }
    const std::string rest = text.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    Url url;
    url.path = slash == std::string::npos ? "/" : rest.substr(slash);
    const std::size_t colon = authority.rfind(':');
    url.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        url.port = std::atoi(authority.c_str() + colon + 1);
    }
    if (url.host.empty() || url.port <= 0) {
        return std::nullopt;
    }
    return url;
}

struct Call {
    Clock::time_point start;
    Clock::time_point end;
    bool ok = false;
    std::string why;
};

struct Seen {
    std::mutex mutex;
    std::map<std::string, std::string> numbersByIssue;  // from newestdraw answers
    std::vector<Call> calls;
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

// A handshake and one call, both at `path` (the transport posts both to its
// address); the answer's JSON, or null with `why`.
Json call(httplib::Client& client, const std::string& path, const std::string& funname,
          const std::vector<std::string>& param, int rand, std::string& why) {
    const auto handshake =
        client.Post(path, "DATA=GETRAND?1796961600", "application/x-www-form-urlencoded");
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
    const auto answer = client.Post(path, callBody(key.value("data", ""), rand, funname, param),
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

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(separator, at);
        parts.push_back(text.substr(at, next - at));
        if (next == std::string::npos) {
            return parts;
        }
        at = next + separator.size();
    }
}

httplib::Client clientFor(const Url& url, const std::string& bindAddress) {
    httplib::Client client(url.host, url.port);
    if (!bindAddress.empty()) {
        client.set_interface(bindAddress);
    }
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_read_timeout(std::chrono::seconds(5));
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    return client;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: failover_client STATUS_FILE START_URL DEMO_INTERVAL [BIND_ADDRESS...]\n");
        return 2;
    }
    const std::string statusFile = argv[1];
    const std::string startUrl = argv[2];
    const int interval = std::atoi(argv[3]);
    std::vector<std::string> bindAddresses(argv + 4, argv + argc);
    if (bindAddresses.empty()) {
        bindAddresses.emplace_back();
    }
    // The script's signals are taken by sigwait below, on every thread's behalf.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGUSR1, SIGUSR2, SIGTERM}) {
        sigaddset(&signals, s);
    }
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool passed = true;
    auto fail = [&](const std::string& what) {
        std::printf("FAIL %s\n", what.c_str());
        passed = false;
    };

    // What the real client does first: init at the address it was given.
    const auto start = parseUrl(startUrl);
    if (!start) {
        std::fprintf(stderr, "failover_client: not an http URL: %s\n", startUrl.c_str());
        return 2;
    }
    Json init;
    std::string why;
    {
        httplib::Client client = clientFor(*start, bindAddresses.front());
        const int rand = 77;
        const Json answer = call(client, "/appinit.php", "init", {}, rand, why);
        if (!answer.is_null()) {
            init = Json::parse(quorsa::codec::decodeData(answer.value("data", ""), rand), nullptr,
                               false);
        }
    }
    if (!init.is_object()) {
        fail("init at " + startUrl + ": " + why);
        return 1;
    }
    const std::string drawUrl = init.value("drawurl", "");
    const std::string newphaseUrl = init.value("newphase", "");
    std::printf("init announced drawurl %s, newphase %s\n", drawUrl.c_str(), newphaseUrl.c_str());
    // Clients elsewhere reach only the public address: whatever init
    // announces must lie under it.
    if (drawUrl != startUrl + "/draw.php" || newphaseUrl != startUrl + "/newphase.txt") {
        fail("init announced addresses that are not the public one " + startUrl);
    }
    const auto draws = parseUrl(drawUrl);
    const auto newphase = parseUrl(newphaseUrl);
    if (!draws || !newphase) {
        fail("init announced addresses a client cannot use");
        return 1;
    }

    Seen seen;
    std::atomic<bool> stop{false};
    std::atomic<long> succeeded{0};
    std::vector<std::thread> clients;
    constexpr int kClients = 24;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            const std::string& from = bindAddresses[static_cast<std::size_t>(i) % bindAddresses.size()];
            httplib::Client drawClient = clientFor(*draws, from);
            httplib::Client pollClient = clientFor(*newphase, from);
            int rand = i * 1000;
            while (!stop) {
                // The poll the client makes while a draw is due, then the call.
                pollClient.Get(newphase->path);
                Call made;
                made.start = Clock::now();
                ++rand;
                const Json answer = call(drawClient, draws->path, "newestdraw", {}, rand, made.why);
                made.end = Clock::now();
                made.ok = !answer.is_null();
                std::string issue, numbers;
                if (made.ok) {
                    const Json data = Json::parse(
                        quorsa::codec::decodeData(answer.value("data", ""), rand), nullptr, false);
                    const auto parts = split(data.is_object() ? data.value("data", "") : "", "| |");
                    if (parts.size() < 4) {
                        made.ok = false;
                        made.why = "newestdraw answer unreadable";
                    } else {
                        issue = parts[0] + parts[1];
                        numbers = parts[3];
                    }
                }
                succeeded += made.ok ? 1 : 0;
                std::lock_guard lock(seen.mutex);
                seen.calls.push_back(made);
                if (!issue.empty()) {
                    auto [at, inserted] = seen.numbersByIssue.emplace(issue, numbers);
                    if (!inserted && at->second != numbers) {
                        seen.calls.back().ok = false;
                        seen.calls.back().why = "issue " + issue + " answered as " + at->second +
                                                " and as " + numbers;
                    }
                }
            }
        });
    }
    std::thread reporter([&] {
        while (!stop) {
            {
                std::ofstream(statusFile + ".new") << succeeded.load() << "\n";
            }
            std::rename((statusFile + ".new").c_str(), statusFile.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    const auto begun = Clock::now();
    std::optional<Clock::time_point> killed;
    std::optional<Clock::time_point> stopped;
    for (int signal = 0; signal != SIGTERM;) {
        sigwait(&signals, &signal);
        if (signal == SIGUSR1) {
            killed = Clock::now();
        } else if (signal == SIGUSR2) {
            stopped = Clock::now();
        }
    }
    stop = true;
    for (auto& t : clients) {
        t.join();
    }
    reporter.join();

    // Every call begun after the kill (on a fresh handshake) and ended
    // before the next keeper was stopped succeeded. nginx learns of the death
    // from the requests it had already passed on to the instance (on kept-alive
    // connections): those begun within a second of the kill may fail.
    long total = 0, failed = 0, afterKill = 0, afterKillFailed = 0, whileStopped = 0,
         whileStoppedFailed = 0;
    std::string firstWhy;
    for (const Call& made : seen.calls) {
        ++total;
        failed += made.ok ? 0 : 1;
        if (killed && made.start >= *killed + std::chrono::seconds(1) &&
            (!stopped || made.end < *stopped)) {
            ++afterKill;
            if (!made.ok) {
                ++afterKillFailed;
                firstWhy = firstWhy.empty() ? made.why : firstWhy;
            }
        } else if (stopped && made.start >= *stopped) {
            ++whileStopped;
            whileStoppedFailed += made.ok ? 0 : 1;
        }
    }
    std::printf("calls: %ld in all (%ld failed); %ld from a second after the kill to the stop "
                "(%ld failed); "
                "%ld after the stop (%ld failed: clients balanced to the stopped instance)\n",
                total, failed, afterKill, afterKillFailed, whileStopped, whileStoppedFailed);
    if (!killed || !stopped) {
        fail("the script's signals did not all come");
    }
    if (afterKill == 0 || afterKillFailed > 0) {
        fail("calls after the kill failed: " + firstWhy);
    }

    // No draw lost, doubled or changed: the stored run is gapless on the
    // schedule, one draw a slot, and holds every draw clients were shown.
    // An instance reads the draws others wrote within about a second: asked
    // again until its newest is the newest any client was shown.
    const std::string newestShown =
        seen.numbersByIssue.empty() ? std::string() : seen.numbersByIssue.rbegin()->first;
    Json rows;
    for (int attempt = 0; attempt < 60; ++attempt) {
        httplib::Client client = clientFor(*draws, bindAddresses.front());
        rows = call(client, draws->path, "select_draw", {"", "1000"}, 1, why);
        const Json table = rows.is_null() || !rows["data"].is_string()
                               ? Json()
                               : Json::parse(rows["data"].get<std::string>(), nullptr, false);
        const std::string text = table.is_object() ? table.value("data", "") : "";
        const auto first = split(text.substr(0, text.find("\r\n")), "|+|");
        if (first.size() == 5 && first[0] + first[1] >= newestShown) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (rows.is_null()) {
        fail("select_draw: " + why);
        return 1;
    }
    const Json inner = rows["data"].is_string()
                           ? Json::parse(rows["data"].get<std::string>(), nullptr, false)
                           : rows["data"];
    const std::string text = inner.is_object() ? inner.value("data", "") : "";
    const double runSeconds = seconds(Clock::now() - begun);
    std::map<std::string, std::string> stored;
    std::set<std::int64_t> slots;
    long previousLinear = -1, previousUnix = -1, gaps = 0, doubles = 0;
    for (const std::string& row : split(text, "\r\n")) {
        const auto f = split(row, "|+|");
        const auto linear = f.size() == 5 ? quorsa::drawservice::linearFromIssue(f[0] + f[1])
                                          : std::nullopt;
        const auto unix = f.size() == 5 ? quorsa::codec::parseDrawTime(f[2]) : std::nullopt;
        if (!linear || !unix) {
            fail("unreadable row " + row);
            continue;
        }
        // Two draws for one slot, or one issue twice.
        if (!stored.emplace(f[0] + f[1], f[3]).second || !slots.insert(*unix).second) {
            ++doubles;
        }
        // Newest first: each row is one issue and one interval before the last.
        if (previousLinear >= 0 &&
            (*linear != previousLinear - 1 || *unix != previousUnix - interval)) {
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
        if (it == stored.end() || it->second != numbers) {
            std::printf("shown %s %s, stored %s\n", issue.c_str(), numbers.c_str(),
                        it == stored.end() ? "nothing" : it->second.c_str());
        }
        missing += it == stored.end() ? 1 : 0;
        changed += it != stored.end() && it->second != numbers ? 1 : 0;
    }
    std::printf("draws: %zu stored over the run, %zu shown to clients; %ld gaps, %ld doubled, "
                "%ld shown but not stored, %ld changed\n",
                stored.size(), seen.numbersByIssue.size(), gaps, doubles, missing, changed);
    if (gaps || doubles || missing || changed || seen.numbersByIssue.empty()) {
        fail("the draws are not one gapless run, one a slot, holding every draw shown");
    }
    std::printf("%s\n", passed ? "PASS" : "FAILED");
    return passed ? 0 : 1;
}
