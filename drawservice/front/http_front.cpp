/*
 * Puts DrawService behind an HttpServer. Impl owns the server and gives it three callbacks: handle
 * for each request, logLine after each answer, and noticed for refusals outside a request. handle
 * turns away capacity and size refusals first, then routes by method and path to the POST
 * protocol, the newest issue text, the advert page, downloads, health and metrics, filling an
 * HttpAnswer and counting the request in ServiceMetrics. Each answer carries a note that logLine
 * writes as one line with the client, method, path and time taken. HttpFront only forwards bind,
 * serve, port, running and stop to the server.
 */
#include "drawservice/front/http_front.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "drawservice/front/address_group.h"
#include "drawservice/log_writer.h"

namespace quorsa::drawservice {
namespace {

namespace fs = std::filesystem;

// Files larger than this are answered as not found.
constexpr std::uintmax_t kMaxDownloadBytes = 256u * 1024 * 1024;

constexpr const char* kJson = "application/json; charset=utf-8";

// The message of the answer to a connection over its address's share.
constexpr const char* kBusyMessage = "服务器繁忙，请稍后再试";

// What the log line says of a request: the function and how it ended.
std::string noteOf(std::string_view function, std::string_view outcome) {
    return std::string(function) + " " + std::string(outcome);
}

// Writes `value` as `width` decimal digits ending just before `end`.
char* putDigits(char* end, unsigned value, int width) {
    // Digits are written right to left from `end`, zero-padded: putDigits(p, 3, 2) writes "03"
    // into the two bytes before p.
    for (int i = 0; i < width; ++i) {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return end;
}

// yyyy-MM-ddTHH:mm:ss.mmmZ (written by hand: a line per request).
std::string utcStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder is negative for a time before the epoch, which the check below catches.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    const int year = utc.tm_year + 1900;
    // Years outside four digits or negative milliseconds would not fit the fixed template, so
    // snprintf writes fields that may be wider.
    if (year < 0 || year > 9999 || millis < 0) {
        char text[96];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year,
                      utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                      static_cast<int>(millis));
        return text;
    }
    // The template keeps the separators; each call fills the field that ends at its offset, e.g.
    // text + 4 fills the year at bytes 0 to 3.
    char text[] = "0000-00-00T00:00:00.000Z";
    putDigits(text + 4, static_cast<unsigned>(year), 4);
    putDigits(text + 7, static_cast<unsigned>(utc.tm_mon + 1), 2);
    putDigits(text + 10, static_cast<unsigned>(utc.tm_mday), 2);
    putDigits(text + 13, static_cast<unsigned>(utc.tm_hour), 2);
    putDigits(text + 16, static_cast<unsigned>(utc.tm_min), 2);
    putDigits(text + 19, static_cast<unsigned>(utc.tm_sec), 2);
    putDigits(text + 23, static_cast<unsigned>(millis < 0 ? 0 : millis), 3);
    // The length leaves out the terminating NUL.
    return std::string(text, sizeof text - 1);
}

// Only printable ASCII goes into a log line.
std::string loggable(std::string_view text) {
    std::string out;
    out.reserve(std::min<std::size_t>(text.size(), 200));
    // At most 200 bytes; spaces and control bytes become '?', so a field can never break the
    // space-separated log line apart.
    for (char c : text.substr(0, 200)) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(b > 0x20 && b < 0x7F ? c : '?');
    }
    return out;
}

// Printable ASCII, spaces kept, for texts of our own making.
std::string readable(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 300)) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(b >= 0x20 && b < 0x7F ? c : '?');
    }
    return out;
}

// A file name inside the download folder: one plain path segment.
bool isPlainFileName(const std::string& name) {
    // A leading dot rules out ".", ".." and hidden files; 255 bytes is the usual limit on a file
    // name.
    if (name.empty() || name.size() > 255 || name.front() == '.') {
        return false;
    }
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0') {
            return false;
        }
    }
    return true;
}

// Where a request went, for the metrics; a POST by the function it named.
Route routeOfFunction(std::string_view function) {
    // "-" and any other name fall back to Call.
    if (function == "handshake") {
        return Route::Handshake;
    }
    if (function == "init") {
        return Route::Init;
    }
    if (function == "newestdraw") {
        return Route::NewestDraw;
    }
    if (function == "select_draw") {
        return Route::SelectDraw;
    }
    return Route::Call;
}

Route routeOfPath(const HttpRequest& req) {
    const std::string& path = req.path;
    if (path == "/appinit.php" || path == "/draw.php") {
        return Route::Call;
    }
    if (path == "/newphase.txt") {
        return Route::NewestIssue;
    }
    if (path == "/advert.html") {
        return Route::Advert;
    }
    // rfind from position 0 is a prefix test.
    if (path.rfind("/download/", 0) == 0) {
        return Route::Download;
    }
    if (path == "/healthz") {
        return Route::Health;
    }
    if (path == "/metrics") {
        return Route::Metrics;
    }
    return Route::Other;
}

// Internal, 0 and any unlisted code give no refusal reason.
std::optional<RefusalReason> reasonOf(int errcode) {
    switch (static_cast<Refusal>(errcode)) {
    case Refusal::BadKey: return RefusalReason::BadKey;
    case Refusal::BadRequest: return RefusalReason::BadRequest;
    case Refusal::UnknownFunction: return RefusalReason::UnknownFunction;
    case Refusal::BadArguments: return RefusalReason::BadArguments;
    case Refusal::TooLarge: return RefusalReason::BodyTooLarge;
    case Refusal::NoDraws: return RefusalReason::NoDraws;
    case Refusal::Busy: return RefusalReason::AddressCap;
    case Refusal::Internal: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// Members are initialized in declaration order: trusted reads options, log relies on ownLog, and
// server comes last because its callbacks reach all the others.
struct HttpFront::Impl {
    DrawService& service;
    ServiceMetrics& metrics;
    FrontOptions options;
    std::unordered_set<std::string> trusted;
    std::unique_ptr<LogWriter> ownLog;  // when no log was given
    LogLine log;
    HttpServer server;

    Impl(DrawService& s, FrontOptions o, LogLine l)
        : service(s),
          metrics(s.metrics()),
          options(std::move(o)),
          trusted(options.trustedProxies.begin(), options.trustedProxies.end()),
          ownLog(l ? nullptr
                   : std::make_unique<LogWriter>(STDERR_FILENO,
                                                 [this] { metrics.logLineDropped(); })),
          log(l ? std::move(l) : [this](const std::string& line) { ownLog->write(line); }),
          server(serverOptions(options),
                 [this](const HttpRequest& req, HttpAnswer& ans) { handle(req, ans); },
                 [this](const HttpRequest& req, const HttpAnswer& ans, std::int64_t micros) {
                     logLine(req, ans, micros);
                 },
                 [this](const HttpNotice& notice) { noticed(notice); }) {}

    // The body limit is fixed at kMaxBodyBytes, and the Busy answer is built once here for the
    // server to send.
    static HttpServerOptions serverOptions(const FrontOptions& o) {
        HttpServerOptions out;
        out.host = o.host;
        out.port = o.port;
        out.threads = o.threads;
        out.maxBodyBytes = kMaxBodyBytes;
        out.requestTimeout = o.requestTimeout;
        out.perAddress = o.perAddress;
        out.trustedProxies = o.trustedProxies;
        out.busyBody = DrawService::refusalBody(Refusal::Busy, kBusyMessage);
        return out;
    }

    std::string base(const HttpRequest& req) const {
        std::string host = req.localAddress.empty() ? options.host : req.localAddress;
        if (host.find(':') != std::string::npos) {
            host = "[" + host + "]";
        }
        return "http://" + host + ":" +
               std::to_string(req.localPort > 0 ? req.localPort : server.port());
    }

    void refuse(HttpAnswer& ans, int status, Refusal code, std::string_view message) {
        ans.status = status;
        ans.contentType = kJson;
        ans.body = DrawService::refusalBody(code, message);
        // The function is "-" because the request never reached DrawService.
        ans.note = noteOf("-", "refused " + std::to_string(static_cast<int>(code)));
    }

    void count(Route route, Outcome outcome, std::optional<RefusalReason> reason = {}) {
        metrics.request(route, outcome);
        if (reason) {
            metrics.refusal(*reason);
        }
    }

    void post(const HttpRequest& req, HttpAnswer& ans) {
        const std::string type = req.header("Content-Type");
        const std::string encoding = req.header("Content-Encoding");
        // Multipart forms and compressed bodies are not the client's; the
        // connection is closed rather than read on.
        if (type.rfind("multipart/form-data", 0) == 0 ||
            (!encoding.empty() && encoding != "identity")) {
            // Closing the connection means the rest of such a body is never read.
            ans.close = true;
            refuse(ans, 400, Refusal::BadRequest, "请求格式错误");
            count(Route::Call, Outcome::Refused, RefusalReason::BadRequest);
            return;
        }
        // The peer port lets CallKeyTable try keys issued on this same connection first.
        PostReply reply = service.handlePost(req.body, ClientId{req.client, req.peerPort}, base(req));
        // Protocol refusals still get HTTP 200; the errcode in the body carries the refusal.
        ans.status = 200;
        ans.contentType = kJson;
        ans.body = std::move(reply.body);
        ans.note = noteOf(reply.function, reply.outcome);
        const auto reason = reasonOf(reply.errcode);
        // errcode 0 is Ok; a known refusal other than NoDraws is Refused; NoDraws, Internal and
        // unknown codes count as Failed, e.g. 1004 is Refused and 1500 Failed.
        const Outcome outcome = reply.errcode == 0 ? Outcome::Ok
                                : reason && *reason != RefusalReason::NoDraws ? Outcome::Refused
                                                                              : Outcome::Failed;
        // The route follows the function the reply names, so "-" counts as Call.
        count(routeOfFunction(reply.function), outcome, reason);
    }

    void download(const std::string& name, HttpAnswer& ans) const {
        // The answer starts as 404, so every early return below answers not found.
        ans.note = noteOf("download", "not found");
        ans.status = 404;
        std::error_code ec;
        if (options.downloadDir.empty() || !isPlainFileName(name)) {
            return;
        }
        // canonical resolves links and fails on a missing file; comparing the resolved parent with
        // the resolved folder rejects a link that points anywhere else.
        const fs::path root = fs::canonical(options.downloadDir, ec);
        const fs::path file = ec ? fs::path() : fs::canonical(root / name, ec);
        // The file must really lie in the folder (no link leading out of it).
        if (ec || file.parent_path() != root) {
            return;
        }
        // Non-blocking: a FIFO put in the folder must not hold an event thread.
        UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat info{};
        // fstat checks the opened descriptor itself, so the file that is checked is the one sent:
        // only a regular file up to kMaxDownloadBytes.
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<std::uintmax_t>(info.st_size) > kMaxDownloadBytes) {
            return;
        }
        // Sent from the file as it goes: packages need not fit in memory.
        ans.status = 200;
        ans.contentType = "application/octet-stream";
        // The descriptor moves into the answer, which owns it from here on.
        ans.file = std::move(fd);
        ans.fileSize = static_cast<std::uint64_t>(info.st_size);
        ans.note = noteOf("download", "ok");
    }

    void health(HttpAnswer& ans) {
        const Health health = service.health();
        // 503 tells a checker that no draws can be answered.
        ans.status = health.ok ? 200 : 503;
        ans.contentType = "text/plain; charset=utf-8";
        ans.body = (health.ok ? "ok: " : "unavailable: ") + health.reason + "\n";
        ans.note = noteOf("healthz", health.ok ? "ok" : "unavailable");
        count(Route::Health, health.ok ? Outcome::Ok : Outcome::Failed);
    }

    // Only from this machine or a trusted proxy, and not for a client a
    // proxy names: the figures are the operator's.
    void metricsPage(const HttpRequest& req, HttpAnswer& ans) {
        if (!isLoopbackAddress(req.client) && trusted.count(req.client) == 0) {
            ans.status = 403;
            ans.contentType = "text/plain; charset=utf-8";
            ans.body = "forbidden\n";
            ans.note = noteOf("metrics", "refused");
            count(Route::Metrics, Outcome::Refused, RefusalReason::NotAllowed);
            return;
        }
        // Counted first, so that the page includes itself.
        count(Route::Metrics, Outcome::Ok);
        // The connection gauge is set just before rendering, so the page shows the current figure.
        metrics.setConnectionsHeld(server.connections());
        ans.status = 200;
        ans.contentType = "text/plain; version=0.0.4; charset=utf-8";
        ans.body = metrics.render();
        ans.note = noteOf("metrics", "ok");
    }

    void handle(const HttpRequest& req, HttpAnswer& ans) {
        const bool isPost = req.method == "POST";
        const bool isGet = req.method == "GET" || req.method == "HEAD";
        // Over-cap connections are answered first, whatever their method or path, with the Busy
        // JSON and 503.
        if (req.overCap) {
            refuse(ans, 503, Refusal::Busy, kBusyMessage);
            count(routeOfPath(req), Outcome::Refused, RefusalReason::AddressCap);
            return;
        }
        if (req.headTooLarge) {
            ans.status = 431;
            ans.contentType = "text/plain; charset=utf-8";
            ans.body = "request header fields too large\n";
            ans.note = noteOf("-", "refused header_too_large");
            count(routeOfPath(req), Outcome::Refused, RefusalReason::HeaderTooLarge);
            return;
        }
        if (req.bodyTooLarge) {
            ans.status = 413;
            // Only a POST gets the protocol's JSON refusal; other methods keep 413 with no body,
            // and their log note falls back to "http 413".
            if (isPost) {
                refuse(ans, 413, Refusal::TooLarge, "请求过大");
            }
            count(routeOfPath(req), Outcome::Refused, RefusalReason::BodyTooLarge);
            return;
        }
        // Only a POST to one of the two protocol paths reaches DrawService.
        if (isPost && (req.path == "/appinit.php" || req.path == "/draw.php")) {
            post(req, ans);
        } else if (isGet && req.path == "/newphase.txt") {
            const std::string issue = service.newestIssue();
            // 503 while no draw is held; the body is then empty.
            ans.status = issue.empty() ? 503 : 200;
            ans.contentType = "text/plain; charset=utf-8";
            ans.body = issue;
            ans.note = noteOf("newphase", issue.empty() ? "no draw" : "ok");
            count(Route::NewestIssue, issue.empty() ? Outcome::Failed : Outcome::Ok);
        } else if (isGet && req.path == "/advert.html") {
            ans.contentType = "text/html; charset=utf-8";
            ans.body = service.advertPage(base(req));
            ans.note = noteOf("advert", "ok");
            count(Route::Advert, Outcome::Ok);
        } else if (isGet && req.path.rfind("/download/", 0) == 0) {
            // The rest of the path after "/download/" is the file name; an empty name answers 404.
            download(req.path.substr(std::string_view("/download/").size()), ans);
            count(Route::Download, ans.status == 200 ? Outcome::Ok : Outcome::Refused);
        } else if (isGet && req.path == "/healthz") {
            health(ans);
        } else if (isGet && req.path == "/metrics") {
            metricsPage(req, ans);
        } else {
            // The note stays empty here, so the log line reads "- http 404".
            ans.status = 404;
            // A POST elsewhere is answered in the protocol's own terms.
            if (isPost) {
                ans.contentType = kJson;
                ans.body = DrawService::refusalBody(Refusal::BadRequest, "请求格式错误");
            }
            count(routeOfPath(req), Outcome::Refused);
        }
    }

    void write(const std::string& client, int peerPort, std::string_view method,
               std::string_view path, std::string_view note, std::string_view took) const {
        const std::string stamp = utcStamp();
        const std::string port = std::to_string(peerPort);
        std::string line;
        line.reserve(stamp.size() + client.size() + port.size() + method.size() + path.size() +
                     note.size() + took.size() + 16);
        // The line reads: stamp, client:port (or "-" without a client), method, path, note, and
        // the time taken when given.
        line.append(stamp).append(" ");
        if (client.empty()) {
            line.append("-");
        } else {
            line.append(client).append(":").append(port);
        }
        line.append(" ").append(method).append(" ").append(path).append(" ");
        line.append(note);
        if (!took.empty()) {
            line.append(" ").append(took);
        }
        log(line);
    }

    void logLine(const HttpRequest& req, const HttpAnswer& ans, std::int64_t micros) const {
        // Answers that set no note are logged by their HTTP status.
        const std::string note =
            ans.note.empty() ? noteOf("-", "http " + std::to_string(ans.status)) : ans.note;
        write(req.client, req.peerPort, loggable(req.method), loggable(req.path), note,
              std::to_string(micros) + "us");
    }

    // What the server refused or said outside any request: a counter and a line.
    void noticed(const HttpNotice& notice) {
        // The counter goes up before the line is written; a notice without a refusal is logged as
        // "http-layer".
        if (notice.refusal) {
            metrics.refusal(*notice.refusal);
        }
        const std::string what =
            notice.refusal ? std::string("refused ") + refusalReasonName(*notice.refusal)
                           : std::string("http-layer");
        // Method and path are "-" and no time is given, since the notice belongs to no request.
        write(notice.peer, notice.peerPort, "-", "-", what + ": " + readable(notice.detail), {});
    }
};

HttpFront::HttpFront(DrawService& service, FrontOptions options, LogLine log)
    : m_impl(std::make_unique<Impl>(service, std::move(options), std::move(log))) {}

HttpFront::~HttpFront() {
    // The server is stopped before Impl, which its callbacks point into, is destroyed.
    stop();
}

bool HttpFront::bind(std::string& error) {
    return m_impl->server.bind(error);
}

int HttpFront::port() const {
    return m_impl->server.port();
}

bool HttpFront::serve() {
    return m_impl->server.serve();
}

bool HttpFront::running() const {
    return m_impl->server.running();
}

void HttpFront::stop() {
    m_impl->server.stop();
}

}  // namespace quorsa::drawservice
