// The front holding its ground: the deadline for a whole request, the cap on
// connections per address group, the client's address from trusted proxies
// only, and a line and a count for every refusal.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "drawservice/commands/command_line.h"
#include "drawservice/front/address_group.h"
#include "support.h"

namespace quorsa::drawservice {
namespace {

using testing::Json;
using testing::kNoonBeijing;
using Clock = std::chrono::steady_clock;

// Generous: these bound waits for what must happen, they time nothing.
constexpr auto kPatience = std::chrono::seconds(30);

const std::string kNewestIssueRequest = "GET /newphase.txt HTTP/1.1\r\nHost: x\r\n\r\n";

std::string postRequest(const std::string& body, const std::string& realIp = {}) {
    return "POST /draw.php HTTP/1.1\r\nHost: x\r\n" +
           (realIp.empty() ? std::string() : "X-Real-IP: " + realIp + "\r\n") +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A TCP connection to the service from a chosen source address (IPv4 or IPv6).
class Peer {
public:
    Peer(const std::string& source, int port, const std::string& destination = "127.0.0.1") {
        const bool v6 = source.find(':') != std::string::npos;
        m_fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (v6) {
            // Any address of a /64 routed to the loopback, none of them configured.
            const int one = 1;
            ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_FREEBIND, &one, sizeof one);
            sockaddr_in6 from{};
            from.sin6_family = AF_INET6;
            inet_pton(AF_INET6, source.c_str(), &from.sin6_addr);
            sockaddr_in6 to{};
            to.sin6_family = AF_INET6;
            to.sin6_port = htons(static_cast<std::uint16_t>(port));
            inet_pton(AF_INET6, destination.c_str(), &to.sin6_addr);
            m_connected = ::bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                          ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
            return;
        }
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, destination.c_str(), &to.sin_addr);
        m_connected = ::bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                      ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Peer() { ::close(m_fd); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connected() const { return m_connected; }
    void send(const std::string& text) { ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL); }
    const std::string& received() const { return m_in; }
    bool closed() const { return m_closed; }

    // Reads until `done` holds, the service closes, or `limit` passes.
    template <typename Done>
    void readUntil(Done done, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (!m_closed && !done() && Clock::now() < end) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                m_closed = true;
            } else {
                m_in.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }

    // True when the service closed the connection within `limit`.
    bool awaitClose(std::chrono::milliseconds limit = kPatience) {
        readUntil([] { return false; }, limit);
        return m_closed;
    }

    // The body of the next whole answer (by Content-Length); "" when none came.
    std::string answer() {
        std::size_t bodyAt = std::string::npos;
        std::size_t length = 0;
        const auto whole = [&] {
            bodyAt = m_in.find("\r\n\r\n");
            if (bodyAt == std::string::npos) {
                return false;
            }
            const std::size_t field = m_in.find("Content-Length: ");
            length = field < bodyAt ? std::stoul(m_in.substr(field + 16)) : 0;
            return m_in.size() >= bodyAt + 4 + length;
        };
        readUntil(whole, kPatience);
        if (!whole()) {
            return {};
        }
        std::string body = m_in.substr(bodyAt + 4, length);
        m_in.erase(0, bodyAt + 4 + length);
        return body;
    }

    // The status line of the next answer, with the answer read whole.
    std::string statusOfAnswer() {
        readUntil([&] { return m_in.find("\r\n\r\n") != std::string::npos; }, kPatience);
        const std::string status = m_in.substr(0, m_in.find("\r\n"));
        answer();
        return status;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
    std::string m_in;
};

std::unique_ptr<testing::LiveService> liveService(const testing::TempDir& dir,
                                                  const FrontOptions& options) {
    return std::make_unique<testing::LiveService>(dir.file("draws.db"), DrawSchedule::real(),
                                                  kNoonBeijing, options);
}

// Waits until `done` holds (true) or the patience runs out (false): the log
// line and count of a refusal may follow the close the peer saw.
template <typename Done>
bool eventually(Done done) {
    for (const auto end = Clock::now() + kPatience; Clock::now() < end;) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Lines of the log that contain `text`.
std::size_t linesWith(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
        return line.find(text) != std::string::npos;
    }));
}

TEST(Front, ConnectionsWithoutAWholeRequestInTimeAreClosed) {
    testing::TempDir dir;
    FrontOptions options;
    options.requestTimeout = std::chrono::milliseconds(1000);
    const auto live = liveService(dir, options);

    Peer silent("127.0.0.1", live->port());
    Peer trickling("127.0.0.1", live->port());
    Peer answered("127.0.0.1", live->port());
    ASSERT_TRUE(silent.connected() && trickling.connected() && answered.connected());
    answered.send(kNewestIssueRequest);
    EXPECT_EQ(answered.answer(), "20261211021");

    // A header line now and then does not keep a connection: the request
    // must be whole in time.
    trickling.send("GET /newphase.txt HTTP/1.1\r\n");
    const auto end = Clock::now() + kPatience;
    while (!trickling.closed() && Clock::now() < end) {
        trickling.send("X-Trickle: 1\r\n");
        trickling.readUntil([] { return false; }, std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(trickling.closed());
    EXPECT_EQ(trickling.received(), "") << "closed, not answered";

    EXPECT_TRUE(silent.awaitClose());
    EXPECT_EQ(silent.received(), "");
    // After an answer the next request is awaited as long, no longer.
    EXPECT_TRUE(answered.awaitClose());
    // The two that never sent a whole request were refused, and say so; the
    // kept-alive one was only closed.
    const ServiceMetrics& metrics = live->service().metrics();
    EXPECT_TRUE(eventually([&] {
        return linesWith(live->logLines(), "refused request_timeout") == 2 &&
               metrics.refusals(RefusalReason::RequestTimeout) == 2;
    })) << ::testing::PrintToString(live->logLines());

    Peer after("127.0.0.1", live->port());
    after.send(kNewestIssueRequest);
    EXPECT_EQ(after.answer(), "20261211021");
}

// What a connection over its share is told, as the client reads it.
void expectBusyAnswer(Peer& peer) {
    EXPECT_TRUE(peer.awaitClose());
    const std::string& text = peer.received();
    EXPECT_EQ(text.rfind("HTTP/1.1 503 ", 0), 0u) << text;
    const std::size_t bodyAt = text.find("\r\n\r\n");
    const Json body = Json::parse(bodyAt == std::string::npos ? "" : text.substr(bodyAt + 4),
                                  nullptr, false);
    ASSERT_TRUE(body.is_object()) << text;
    EXPECT_EQ(body.value("errcode", 0), 1007) << text;
    EXPECT_EQ(body.value("msg", ""), "服务器繁忙，请稍后再试");
}

TEST(Front, OneAddressHoldsAtMost64ConnectionsTheNextIsToldSoAndOthersAreStillServed) {
    testing::TempDir dir;
    FrontOptions options;
    options.requestTimeout = std::chrono::minutes(2);
    const auto live = liveService(dir, options);

    std::vector<std::unique_ptr<Peer>> held;
    for (int i = 0; i < 64; ++i) {
        held.push_back(std::make_unique<Peer>("127.0.0.2", live->port()));
        held.back()->send(kNewestIssueRequest);
        // Answered, so the service holds it before the next one comes.
        ASSERT_EQ(held.back()->answer(), "20261211021") << "connection " << i + 1;
    }
    Peer over("127.0.0.2", live->port());
    over.send(kNewestIssueRequest);
    expectBusyAnswer(over);
    EXPECT_TRUE(eventually([&] {
        return linesWith(live->logLines(), " 127.0.0.2:") == 65 &&
               linesWith(live->logLines(), "refused address_cap") == 1 &&
               live->service().metrics().refusals(RefusalReason::AddressCap) == 1;
    })) << ::testing::PrintToString(live->logLines());

    Peer other("127.0.0.3", live->port());
    other.send(kNewestIssueRequest);
    EXPECT_EQ(other.answer(), "20261211021");
    held.front()->send(kNewestIssueRequest);
    EXPECT_EQ(held.front()->answer(), "20261211021") << "the 64 held are kept";

    // A place given up is the address's again.
    held.pop_back();
    bool servedAgain = false;
    for (const auto end = Clock::now() + kPatience; !servedAgain && Clock::now() < end;) {
        Peer again("127.0.0.2", live->port());
        again.send(kNewestIssueRequest);
        servedAgain = again.answer() == "20261211021";
    }
    EXPECT_TRUE(servedAgain);
}

TEST(Front, TheClientAddressComesFromXRealIpOnlyOnTrustedProxyConnections) {
    testing::TempDir dir;
    FrontOptions options;
    options.trustedProxies = {"127.0.0.5"};
    options.perAddress = 2;
    const auto live = liveService(dir, options);
    CallKeyTable& keys = live->service().keys();

    Peer proxy("127.0.0.5", live->port());
    proxy.send(postRequest(testing::handshakeBody(), "10.1.2.3"));
    const std::string key = Json::parse(proxy.answer(), nullptr, false).value("data", "");
    EXPECT_EQ(keys.sizeFor("10.1.2.3"), 1u);
    EXPECT_EQ(keys.sizeFor("127.0.0.5"), 0u);
    // The key is the client's behind the proxy, not any client's of the proxy.
    const std::string call = testing::callBody(key, 7, "newestdraw", {});
    proxy.send(postRequest(call, "10.9.9.9"));
    EXPECT_EQ(Json::parse(proxy.answer(), nullptr, false)["errcode"], 1001);
    proxy.send(postRequest(call, "10.1.2.3"));
    EXPECT_EQ(Json::parse(proxy.answer(), nullptr, false)["errcode"], 0);
    // Without a usable header the proxy itself is the client.
    proxy.send(postRequest(testing::handshakeBody(), "not-an-address"));
    proxy.answer();
    EXPECT_EQ(keys.sizeFor("127.0.0.5"), 1u);

    // Anyone else's header is ignored.
    Peer stranger("127.0.0.6", live->port());
    stranger.send(postRequest(testing::handshakeBody(), "10.7.7.7"));
    stranger.answer();
    EXPECT_EQ(keys.sizeFor("10.7.7.7"), 0u);
    EXPECT_EQ(keys.sizeFor("127.0.0.6"), 1u);

    const std::vector<std::string> lines = live->logLines(5);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find(" 10.1.2.3:") != std::string::npos;
                            }),
              2)
        << ::testing::PrintToString(lines);

    // The proxy's own requests (no X-Real-IP) are held to the cap like anyone's:
    // `proxy` carries one of them already.
    Peer proxy2("127.0.0.5", live->port());
    proxy2.send(kNewestIssueRequest);
    EXPECT_EQ(proxy2.answer(), "20261211021");
    Peer proxy3("127.0.0.5", live->port());
    proxy3.send(kNewestIssueRequest);
    expectBusyAnswer(proxy3);

    Peer stranger2("127.0.0.6", live->port());
    stranger2.send(kNewestIssueRequest);
    EXPECT_EQ(stranger2.answer(), "20261211021");
    Peer stranger3("127.0.0.6", live->port());
    stranger3.send(kNewestIssueRequest);
    expectBusyAnswer(stranger3);
}

TEST(Front, ATrustedProxysRequestCountsAgainstTheClientItNamesWhileItIsCarried) {
    testing::TempDir dir;
    FrontOptions options;
    options.trustedProxies = {"127.0.0.5"};
    options.perAddress = 2;
    const auto live = liveService(dir, options);
    const std::string body = testing::handshakeBody();
    // The head and the start of the body: the request is on its way, and held.
    const auto begun = [&](const std::string& client) {
        const std::string whole = postRequest(body, client);
        return whole.substr(0, whole.size() - body.size() + 5);
    };

    std::vector<std::unique_ptr<Peer>> carrying;
    for (int i = 0; i < 2; ++i) {
        carrying.push_back(std::make_unique<Peer>("127.0.0.5", live->port()));
        carrying.back()->send(begun("10.1.1.1"));
    }
    // The proxy address itself holds none of its share: these are the client's.
    Peer own("127.0.0.5", live->port());
    own.send(kNewestIssueRequest);
    EXPECT_EQ(own.answer(), "20261211021");
    Peer otherClient("127.0.0.5", live->port());
    otherClient.send(postRequest(body, "10.2.2.2"));
    EXPECT_EQ(Json::parse(otherClient.answer(), nullptr, false)["errcode"], 0);

    // A third request of 10.1.1.1 while two are carried is over its share.
    Peer third("127.0.0.5", live->port());
    third.send(postRequest(body, "10.1.1.1"));
    expectBusyAnswer(third);

    // Once answered, the two kept-alive connections are the proxy's again,
    // free for anyone's request.
    for (auto& peer : carrying) {
        peer->send(body.substr(5));
        EXPECT_EQ(Json::parse(peer->answer(), nullptr, false)["errcode"], 0);
    }
    carrying.front()->send(postRequest(body, "10.3.3.3"));
    EXPECT_EQ(Json::parse(carrying.front()->answer(), nullptr, false)["errcode"], 0);
    Peer again("127.0.0.5", live->port());
    again.send(postRequest(body, "10.1.1.1"));
    EXPECT_EQ(Json::parse(again.answer(), nullptr, false)["errcode"], 0);
    EXPECT_EQ(live->service().metrics().refusals(RefusalReason::AddressCap), 1u);
}

// Runs `body` on a thread of its own, in a network namespace of its own whose
// loopback is up, holds 2001:db8:9::1 and takes every address of
// 2001:db8:1:2::/64 and 2001:db8:1:3::/64 as its own: clients from many IPv6
// addresses, on this machine only. "" or why that could not be made.
std::string inOwnNetwork(const std::function<void()>& body) {
    std::string why;
    std::thread thread([&] {
        // Only this thread (and what it starts) moves.
        if (::unshare(CLONE_NEWNET) != 0) {
            why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
            return;
        }
        const int status = std::system(
            "ip link set lo up && ip -6 addr add 2001:db8:9::1/128 dev lo nodad &&"
            " ip -6 route add local 2001:db8:1:2::/64 dev lo &&"
            " ip -6 route add local 2001:db8:1:3::/64 dev lo");
        if (status != 0) {
            why = "ip could not set up the namespace's addresses";
            return;
        }
        body();
    });
    thread.join();
    return why;
}

const std::string kServer6 = "2001:db8:9::1";

TEST(Front, EveryAddressOfAnIpv6Slash64CountsAsOneAddress) {
    const std::string why = inOwnNetwork([] {
        testing::TempDir dir;
        FrontOptions options;
        options.host = "::";
        options.perAddress = 3;
        const auto live = liveService(dir, options);
        std::vector<std::unique_ptr<Peer>> held;
        for (const char* source : {"2001:db8:1:2::1", "2001:db8:1:2::2", "2001:db8:1:2:ab::3"}) {
            held.push_back(std::make_unique<Peer>(source, live->port(), kServer6));
            ASSERT_TRUE(held.back()->connected()) << source;
            held.back()->send(kNewestIssueRequest);
            ASSERT_EQ(held.back()->answer(), "20261211021") << source;
        }
        // A fourth address of the same /64 is the same party.
        Peer fourth("2001:db8:1:2:ffff:ffff:ffff:fffe", live->port(), kServer6);
        fourth.send(kNewestIssueRequest);
        expectBusyAnswer(fourth);
        // The next /64 is another.
        Peer neighbour("2001:db8:1:3::1", live->port(), kServer6);
        neighbour.send(kNewestIssueRequest);
        EXPECT_EQ(neighbour.answer(), "20261211021");
    });
    EXPECT_EQ(why, "");
}

TEST(Front, MetricsAreForThisMachineAndTrustedProxiesOnly) {
    const std::string why = inOwnNetwork([] {
        testing::TempDir dir;
        FrontOptions options;
        options.host = "::";
        options.trustedProxies = {"2001:db8:1:3::5"};
        const auto live = liveService(dir, options);
        struct Case {
            const char* source;
            const char* realIp;  // "": no X-Real-IP header
            const char* status;
        };
        const Case cases[] = {
            {"127.0.0.1", "", "HTTP/1.1 200 OK"},
            {"2001:db8:1:3::5", "", "HTTP/1.1 200 OK"},              // the proxy itself
            {"2001:db8:1:3::5", "127.0.0.1", "HTTP/1.1 200 OK"},     // its local client
            {"2001:db8:1:3::5", "203.0.113.9", "HTTP/1.1 403 Forbidden"},  // a client beyond it
            {"2001:db8:1:2::7", "", "HTTP/1.1 403 Forbidden"},
            {"2001:db8:1:2::7", "127.0.0.1", "HTTP/1.1 403 Forbidden"},  // not trusted to say so
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.source) + " X-Real-IP " + c.realIp);
            const bool v6 = std::strchr(c.source, ':') != nullptr;
            Peer peer(c.source, live->port(), v6 ? kServer6 : "127.0.0.1");
            ASSERT_TRUE(peer.connected());
            peer.send(std::string("GET /metrics HTTP/1.1\r\nHost: x\r\n") +
                      (*c.realIp != '\0' ? std::string("X-Real-IP: ") + c.realIp + "\r\n" : "") +
                      "\r\n");
            EXPECT_EQ(peer.statusOfAnswer(), c.status);
        }
        EXPECT_EQ(live->service().metrics().refusals(RefusalReason::NotAllowed), 3u);
    });
    EXPECT_EQ(why, "");
}

TEST(Front, AFifoInTheDownloadFolderIsNotFoundAndHoldsNothing) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "download");
    ASSERT_EQ(::mkfifo((dir.path() / "download" / "pipe").c_str(), 0600), 0);
    FrontOptions options;
    options.downloadDir = (dir.path() / "download").string();
    options.threads = 1;  // one event thread: a blocked one would answer nothing more
    const auto live = liveService(dir, options);
    Peer peer("127.0.0.1", live->port());
    peer.send("GET /download/pipe HTTP/1.1\r\nHost: x\r\n\r\n");
    peer.readUntil([&] { return peer.received().find("\r\n\r\n") != std::string::npos; },
                   kPatience);
    EXPECT_EQ(peer.received().rfind("HTTP/1.1 404 ", 0), 0u) << peer.received();
    peer.answer();
    peer.send(kNewestIssueRequest);
    EXPECT_EQ(peer.answer(), "20261211021");
}

TEST(Front, TrustedProxiesAndTheShareOfAnAddressOnTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::vector<std::string> proxies;
        std::size_t perAddress = 64;
    };
    const std::vector<Case> cases = {
        {{"--trusted-proxy", "127.0.0.1"}, true, {"127.0.0.1"}},
        {{"--trusted-proxy", "10.0.0.1,::1", "--trusted-proxy=::ffff:10.0.0.2"},
         true,
         {"10.0.0.1", "::1", "10.0.0.2"}},
        {{"--trusted-proxy", "proxy.example"}, false, {}},
        {{"--trusted-proxy", "10.0.0.1,"}, false, {}},
        {{"--trusted-proxy", "10.0.0.256"}, false, {}},
        {{"--trusted-proxy", ""}, false, {}},
        {{"import", "--data", "d.db", "a.csv", "--trusted-proxy", "127.0.0.1"}, false, {}},
        {{"--per-address", "8"}, true, {}, 8},
        {{"--per-address=1"}, true, {}, 1},
        {{"--per-address", "0"}, false, {}},
        {{"--per-address", "-5"}, false, {}},
        {{"--per-address", "12x"}, false, {}},
        {{"publish", "20261211001", "1,2,3", "--per-address", "8"}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CommandLine line;
        std::string error;
        EXPECT_EQ(parseCommandLine(c.args, line, error), c.ok) << error;
        EXPECT_EQ(line.trustedProxies, c.proxies);
        EXPECT_EQ(line.perAddress, c.perAddress);
    }
}

TEST(Front, AddressGroups) {
    const std::pair<const char*, const char*> cases[] = {
        {"10.1.2.3", "10.1.2.3"},
        {"::ffff:10.1.2.3", "10.1.2.3"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:0db8:0001:0002:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"fe80::1", "fe80::/64"},
        {"not an address", "not an address"},
    };
    for (const auto& [address, group] : cases) {
        EXPECT_EQ(addressGroup(address), group) << address;
    }
}

}  // namespace
}  // namespace quorsa::drawservice
