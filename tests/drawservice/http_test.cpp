/*
 * Runs the draw service on a real port over a temporary folder and drives it as a client would.
 * Ordinary calls go through cpp-httplib with the client's headers; requests a polite client would
 * not send go through rawExchange. The OverHttp fixture fills a download folder with files the
 * service must serve and neighbours it must not, then starts a LiveService on it. Each test then
 * reads answers, the service's metrics and its log lines, and several check that a refusal leaves
 * the service answering the next request.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "service/codec/codec.h"
#include "support.h"

namespace quorsa::drawservice {
namespace {

using testing::Json;
using testing::kNoonBeijing;

// The headers the client's transport sends.
const httplib::Headers kClientHeaders = {
    {"Accept", "*/*"},
    {"Accept-Language", "zh-CN"},
    {"User-Agent", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
    {"Accept-Encoding", "deflate"},
    {"Cache-Control", "no-cache"},
};

// One raw HTTP exchange, for requests a polite client would not send; waits
// at most `waitMillis` for each piece of the answer.
std::string rawExchange(int port, const std::string& request, int waitMillis = 5000) {
    // The receive timeout applies to each piece of the answer, so the read loop below ends when
    // the service closes or goes quiet. For example, 5000 ms becomes {5 s, 0 us} and 300 ms
    // becomes {0 s, 300000 us}.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval wait{waitMillis / 1000, (waitMillis % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect returns "", the same result as a close without any answer.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return {};
    }
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    // Reads until the peer closes (0), an error occurs, or the timeout passes (both -1); whatever
    // arrived before that is kept.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

class OverHttp : public ::testing::Test {
protected:
    // Lays out download/ with a small package, a subfolder, a large file, a dot file and a symlink
    // to a file outside the folder. The service is started only after all of these exist.
    OverHttp() {
        std::filesystem::create_directories(m_dir.path() / "download" / "sub");
        // The literal is split so the hex escape ends before the letters that follow it. The
        // explicit length 11 keeps the embedded zero byte, where a plain C string would stop.
        std::ofstream(m_dir.path() / "download" / "quorsa-client", std::ios::binary) << std::string(
            "\x7f"
            "ELF\0package",
            11);
        std::ofstream(m_dir.path() / "download" / "sub" / "inner") << "inner";
        // A byte pattern of values 0 to 250 from i*7919 mod 251 (i=1 gives 138). The largest
        // product, 299999*7919, is about 2.38e9, below 2^32, so the unsigned arithmetic never
        // wraps.
        for (unsigned i = 0; i < 300000u; ++i) {
            m_large.push_back(static_cast<char>(i * 7919u % 251u));
        }
        std::ofstream(m_dir.path() / "download" / "large.bin", std::ios::binary) << m_large;
        std::ofstream(m_dir.path() / "download" / ".hidden") << "hidden";
        std::ofstream(m_dir.path() / "secret") << "SECRET";
        // A link inside the folder that points at a file outside it; the download test expects 404
        // for it.
        std::filesystem::create_symlink(m_dir.path() / "secret",
                                        m_dir.path() / "download" / "link");
        FrontOptions options;
        options.downloadDir = (m_dir.path() / "download").string();
        m_live = std::make_unique<testing::LiveService>(
            m_dir.file("draws.db"), DrawSchedule::real(), kNoonBeijing, options);
    }

    // Each call builds a new httplib::Client, and so a new connection, with the client's default
    // headers and Nagle's algorithm off.
    httplib::Client client() {
        httplib::Client c("127.0.0.1", m_live->port());
        c.set_default_headers(kClientHeaders);
        c.set_tcp_nodelay(true);
        return c;
    }

    // Parses without exceptions, so a body that is not JSON gives a discarded value whose
    // comparisons fail instead of throwing. No answer at all is reported as a test failure and
    // returns an empty Json.
    Json postForm(httplib::Client& c, const std::string& path, const std::string& body) {
        const auto res = c.Post(path.c_str(), body, "application/x-www-form-urlencoded");
        if (!res) {
            ADD_FAILURE() << "no answer";
            return Json();
        }
        return Json::parse(res->body, nullptr, false);
    }

    // Connection: close makes the service end the exchange, so rawExchange returns once the answer
    // is whole instead of waiting out its timeout.
    std::string get(const std::string& path) {
        return rawExchange(m_live->port(),
                           "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    }

    testing::TempDir m_dir;
    std::string m_large;
    std::unique_ptr<testing::LiveService> m_live;
};

// Both paths accept the handshake and the init call, and the URLs init returns carry the port the
// service actually bound.
TEST_F(OverHttp, CompleteCallsOnBothPathsAnnounceTheRealPort) {
    httplib::Client c = client();
    const std::string base = "http://127.0.0.1:" + std::to_string(m_live->port());
    for (const char* path : {"/appinit.php", "/draw.php"}) {
        SCOPED_TRACE(path);
        const Json handshake = postForm(c, path, testing::handshakeBody());
        ASSERT_EQ(handshake["errcode"], 0);
        const Json answer =
            postForm(c, path, testing::callBody(handshake["data"], 2024, "init", {}));
        ASSERT_EQ(answer["errcode"], 0) << answer;
        const Json init = testing::decodedData(answer, 2024);
        EXPECT_EQ(init["drawurl"], base + "/draw.php");
        EXPECT_EQ(init["newphase"], base + "/newphase.txt");
        EXPECT_EQ(init["proupurl"], base + "/download/quorsa-client");
    }
    // Each connection of its own: the key is found all the same.
    httplib::Client other = client();
    // The handshake is made on c and the call on other, a separate connection, so the key is not
    // tied to the connection that received it.
    const Json handshake = postForm(c, "/draw.php", testing::handshakeBody());
    const Json answer = postForm(
        other, "/draw.php", testing::callBody(handshake["data"], 1, "select_draw", {"", "50"}));
    EXPECT_EQ(answer["errcode"], 0);
}

TEST_F(OverHttp, NewestIssueAndAdvertPage) {
    const std::string issue = get("/newphase.txt");
    EXPECT_NE(issue.find("200 OK"), std::string::npos);
    // The issue number is 11 characters long, so the answer's last 11 characters are the whole
    // body.
    EXPECT_EQ(issue.substr(issue.size() - 11), "20261211021");

    const std::string page = get("/advert.html");
    EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("href=\"http://127.0.0.1:" + std::to_string(m_live->port())),
              std::string::npos);
    EXPECT_NE(page.find("href=\"https://"), std::string::npos);
}

TEST_F(OverHttp, DownloadsServeTheFolderAndNothingOutsideIt) {
    const std::string package = get("/download/quorsa-client");
    EXPECT_NE(package.find("200 OK"), std::string::npos);
    EXPECT_EQ(package.substr(package.size() - 11), std::string("\x7f"
                                                               "ELF\0package",
                                                               11));
    httplib::Client c = client();
    // The large file goes through httplib so the whole body, however the service sends it, can be
    // compared with m_large.
    const auto large = c.Get("/download/large.bin");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->get_header_value("Content-Type"), "application/octet-stream");
    EXPECT_TRUE(large->body == m_large) << "streamed in pieces, byte for byte";
    // These paths try to reach outside download/ by dot segments (encoded or not), a backslash,
    // the symlink, a subfolder or a dot file. Others name the folder itself, a missing or null
    // name, or a file outside it. Every one must get 404 and leak none of the files' contents.
    for (const char* path :
         {"/download/../secret", "/download/..%2fsecret", "/download/%2e%2e/secret",
          "/download/%2E%2E%2Fsecret", "/download/..\\secret", "/download/link",
          "/download/sub/inner", "/download/sub", "/download/.hidden", "/download/",
          "/download/missing", "/download/%00", "/secret"}) {
        SCOPED_TRACE(path);
        const std::string answer = get(path);
        EXPECT_NE(answer.find(" 404 "), std::string::npos) << answer.substr(0, 60);
        EXPECT_EQ(answer.find("SECRET"), std::string::npos);
        EXPECT_EQ(answer.find("inner"), std::string::npos);
        EXPECT_EQ(answer.find("hidden"), std::string::npos);
    }
}

TEST_F(OverHttp, BodiesOverTheLimitAreRefusedAndSmallerOnesAnswered) {
    httplib::Client c = client();
    // "DATA=" plus kMaxBodyBytes bytes is five bytes more than kMaxBodyBytes, so this body is
    // refused with 413 and errcode 1005.
    auto res = c.Post("/draw.php", "DATA=" + std::string(kMaxBodyBytes, 'A'),
                      "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    EXPECT_EQ(Json::parse(res->body, nullptr, false)["errcode"], 1005);

    // Chunked, so no length is declared in advance: 65536 plus 16 bytes arrive in two chunks, and
    // the total is still refused with errcode 1005.
    const std::string chunked =
        "POST /draw.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
        "Connection: close\r\n\r\n10000\r\n" +
        std::string(0x10000, 'A') + "\r\n10\r\n" + std::string(16, 'A') + "\r\n0\r\n\r\n";
    const std::string answer = rawExchange(m_live->port(), chunked);
    EXPECT_NE(answer.find("\"errcode\":1005"), std::string::npos) << answer.substr(0, 200);

    // Form bodies between 8 KiB and 64 KiB are read, not cut off by a smaller limit.
    res =
        c.Post("/draw.php", "DATA=" + std::string(40000, 'A'), "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // 40000 bytes of A are no valid call, so errcode 1001 shows the body was read and judged
    // rather than cut off; 200 is the status this refusal carries.
    EXPECT_EQ(Json::parse(res->body, nullptr, false)["errcode"], 1001);

    // The service is still there.
    EXPECT_EQ(postForm(c, "/draw.php", testing::handshakeBody())["errcode"], 0);
}

// Each row sends one malformed or unwanted request. It expects the start of the status line, one
// more count for the row's RefusalReason and at least one more log line.
TEST_F(OverHttp, EveryRefusedRequestLeavesALogLineAndACountAndTheServiceStanding) {
    struct Case {
        const char* what;
        std::string request;
        const char* status;  // the answer's status line starts so; "": no answer
        RefusalReason reason;
    };
    const std::string head = "GET /newphase.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    // The two header sizes differ in where they fail: 20000 bytes are too long for the HTTP layer
    // itself, while 1900 bytes pass that layer and still get 431.
    const std::vector<Case> cases = {
        {"not HTTP", "GARBAGE\r\n\r\n", "", RefusalReason::Unanswered},
        {"a header line too long for the HTTP layer",
         head + "X-Long: " + std::string(20000, 'a') + "\r\n\r\n", "HTTP/1.1 431 ",
         RefusalReason::HeaderTooLarge},
        {"a head too large to be sure of an answer",
         head + "X-Long: " + std::string(1900, 'a') + "\r\n\r\n", "HTTP/1.1 431 ",
         RefusalReason::HeaderTooLarge},
        {"a URI too long", "GET /" + std::string(20000, 'u') + " HTTP/1.1\r\nHost: x\r\n\r\n",
         "HTTP/1.1 414 ", RefusalReason::UriTooLong},
        {"a header line without a colon", head + "Bad Header\r\n\r\n", "HTTP/1.1 400 ",
         RefusalReason::Malformed},
        {"a length that is no number",
         "POST /draw.php HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n", "HTTP/1.1 400 ",
         RefusalReason::Malformed},
        {"broken chunks",
         "POST /draw.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nZZ\r\n",
         "HTTP/1.1 400 ", RefusalReason::Malformed},
        {"HTTP/9.1", "GET /newphase.txt HTTP/9.1\r\nHost: x\r\n\r\n", "HTTP/1.1 505 ",
         RefusalReason::HttpVersion},
        {"a body declared too large",
         "POST /draw.php HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999999\r\n\r\nDATA=",
         "HTTP/1.1 413 ", RefusalReason::BodyTooLarge},
        {"a multipart form",
         "POST /draw.php HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
         "Content-Length: 8\r\nConnection: close\r\n\r\n--b--\r\n\r\n",
         "HTTP/1.1 400 ", RefusalReason::BadRequest},
        {"a compressed body",
         "POST /draw.php HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n"
         "Connection: close\r\n\r\nabcd",
         "HTTP/1.1 400 ", RefusalReason::BadRequest},
    };
    const ServiceMetrics& metrics = m_live->service().metrics();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counts are compared with their values before the row, because one service and its
        // metrics last through all rows.
        const std::uint64_t before = metrics.refusals(c.reason);
        const std::size_t linesBefore = m_live->logLines().size();
        const std::string answer = rawExchange(m_live->port(), c.request);
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer.substr(0, 60);
        if (*c.status == '\0') {
            EXPECT_EQ(answer, "");
        }
        // The line and the count may come just after the close the client saw.
        for (int i = 0; i < 3000 && metrics.refusals(c.reason) == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(metrics.refusals(c.reason), before + 1);
        const std::vector<std::string> lines = m_live->logLines(linesBefore + 1);
        EXPECT_GE(lines.size(), linesBefore + 1) << "a line for it";
    }
    // A client leaving in the middle of its request is no refusal.
    rawExchange(m_live->port(),
                "POST /draw.php HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\nConnection: close\r\n"
                "\r\nDAT",
                300);
    httplib::Client c = client();
    EXPECT_EQ(postForm(c, "/draw.php", testing::handshakeBody())["errcode"], 0);
    // The one Unanswered comes from the not-HTTP row. The request cut off after 300 ms added
    // neither that count nor a request timeout.
    EXPECT_EQ(metrics.refusals(RefusalReason::Unanswered), 1u);
    EXPECT_EQ(metrics.refusals(RefusalReason::RequestTimeout), 0u);
}

// 3000 handshakes from one address on one kept-alive connection must leave the key table holding
// exactly CallKeyLimits' per-address count, and the newest key must still be usable.
TEST_F(OverHttp, AHandshakeFloodStaysWithinTheKeyTableBound) {
    httplib::Client c = client();
    c.set_keep_alive(true);
    for (int i = 0; i < 3000; ++i) {
        c.Post("/appinit.php", testing::handshakeBody(), "application/x-www-form-urlencoded");
    }
    EXPECT_EQ(m_live->service().keys().size(), CallKeyLimits{}.perAddress);
    // The newest key still works after the flood.
    const Json handshake = postForm(c, "/draw.php", testing::handshakeBody());
    EXPECT_EQ(postForm(c, "/draw.php",
                       testing::callBody(handshake["data"], 1, "newestdraw", {}))["errcode"],
              0);
}

TEST_F(OverHttp, OneLogLinePerRequest) {
    httplib::Client c = client();
    postForm(c, "/draw.php", testing::handshakeBody());
    // Three bytes: under any key they decode to an odd count, never to call text,
    // so the refusal is always the key's (two bytes could decode to hex digits).
    postForm(c, "/draw.php", "DATA=ABCDEF");
    get("/newphase.txt");
    // Exactly three lines, one each for the handshake, the refused call and the issue request.
    // Each is found once by its text and the client's address, because the order may vary.
    const std::vector<std::string> lines = m_live->logLines(3);
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    // Lines come in the order the answers finish, which may differ from the requests'.
    for (const char* expected : {" POST /draw.php handshake ok ", " POST /draw.php - refused 1001 ",
                                 " GET /newphase.txt newphase ok "}) {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.find(expected) != std::string::npos &&
                                           line.find(" 127.0.0.1:") != std::string::npos;
                                }),
                  1)
            << expected << ::testing::PrintToString(lines);
    }
    // Every line ends in "us" and has 'T' at index 10, right after a ten-character date.
    for (const auto& line : lines) {
        EXPECT_EQ(line.substr(line.size() - 2), "us");
        EXPECT_EQ(line[10], 'T') << "starts with the UTC time";
    }
}

}  // namespace
}  // namespace quorsa::drawservice
