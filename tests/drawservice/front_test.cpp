// The front holding its ground: the deadline for a whole request, the cap on
// connections per address, and the client's address from trusted proxies only.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "drawservice/commands/command_line.h"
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

// A TCP connection to the service from a chosen loopback address.
class Peer {
public:
    Peer(const std::string& source, int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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

private:
    int m_fd;
    bool m_connected = false;
    bool m_closed = false;
    std::string m_in;
};

std::unique_ptr<testing::LiveService> liveService(const testing::TempDir& dir,
                                                  const FrontOptions& options) {
    return std::make_unique<testing::LiveService>(dir.file("draws.db"), DrawSchedule::real(),
                                                  kNoonBeijing, options);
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

    Peer after("127.0.0.1", live->port());
    after.send(kNewestIssueRequest);
    EXPECT_EQ(after.answer(), "20261211021");
}

TEST(Front, OneAddressHoldsAtMost64ConnectionsAndOthersAreStillServed) {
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
    EXPECT_TRUE(over.awaitClose());
    EXPECT_EQ(over.received(), "") << "the 65th is closed unanswered";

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

    // The proxy carries many clients and is not held to the per-address cap.
    Peer proxy2("127.0.0.5", live->port());
    Peer proxy3("127.0.0.5", live->port());
    for (Peer* p : {&proxy2, &proxy3}) {
        p->send(kNewestIssueRequest);
        EXPECT_EQ(p->answer(), "20261211021");
    }
    Peer stranger2("127.0.0.6", live->port());
    stranger2.send(kNewestIssueRequest);
    EXPECT_EQ(stranger2.answer(), "20261211021");
    Peer stranger3("127.0.0.6", live->port());
    stranger3.send(kNewestIssueRequest);
    EXPECT_TRUE(stranger3.awaitClose());
    EXPECT_EQ(stranger3.received(), "");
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

TEST(Front, TrustedProxiesOnTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::vector<std::string> proxies;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CommandLine line;
        std::string error;
        EXPECT_EQ(parseCommandLine(c.args, line, error), c.ok) << error;
        EXPECT_EQ(line.trustedProxies, c.proxies);
    }
}

}  // namespace
}  // namespace quorsa::drawservice
