#include "drawservice/front/http_front.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace quorsa::drawservice {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxDownloadBytes = 256u * 1024 * 1024;

constexpr const char* kJson = "application/json; charset=utf-8";

// What the log line says of a request: the function and how it ended.
std::string noteOf(std::string_view function, std::string_view outcome) {
    return std::string(function) + " " + std::string(outcome);
}

// Writes `value` as `width` decimal digits ending just before `end`.
char* putDigits(char* end, unsigned value, int width) {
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
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    const int year = utc.tm_year + 1900;
    if (year < 0 || year > 9999 || millis < 0) {
        char text[96];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year,
                      utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                      static_cast<int>(millis));
        return text;
    }
    char text[] = "0000-00-00T00:00:00.000Z";
    putDigits(text + 4, static_cast<unsigned>(year), 4);
    putDigits(text + 7, static_cast<unsigned>(utc.tm_mon + 1), 2);
    putDigits(text + 10, static_cast<unsigned>(utc.tm_mday), 2);
    putDigits(text + 13, static_cast<unsigned>(utc.tm_hour), 2);
    putDigits(text + 16, static_cast<unsigned>(utc.tm_min), 2);
    putDigits(text + 19, static_cast<unsigned>(utc.tm_sec), 2);
    putDigits(text + 23, static_cast<unsigned>(millis < 0 ? 0 : millis), 3);
    return std::string(text, sizeof text - 1);
}

// Only printable ASCII goes into a log line.
std::string loggable(std::string_view text) {
    std::string out;
    out.reserve(std::min<std::size_t>(text.size(), 200));
    for (char c : text.substr(0, 200)) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(b > 0x20 && b < 0x7F ? c : '?');
    }
    return out;
}

// A file name inside the download folder: one plain path segment.
bool isPlainFileName(const std::string& name) {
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

}  // namespace

struct HttpFront::Impl {
    DrawService& service;
    FrontOptions options;
    std::function<void(const std::string&)> log;
    HttpServer server;

    Impl(DrawService& s, FrontOptions o, std::function<void(const std::string&)> l)
        : service(s),
          options(std::move(o)),
          log(std::move(l)),
          server(serverOptions(options),
                 [this](const HttpRequest& req, HttpAnswer& ans) { handle(req, ans); },
                 [this](const HttpRequest& req, const HttpAnswer& ans, std::int64_t micros) {
                     logLine(req, ans, micros);
                 }) {}

    static HttpServerOptions serverOptions(const FrontOptions& o) {
        HttpServerOptions out;
        out.host = o.host;
        out.port = o.port;
        out.threads = o.threads;
        out.maxBodyBytes = kMaxBodyBytes;
        out.requestTimeout = o.requestTimeout;
        out.perAddress = o.perAddress;
        out.trustedProxies = o.trustedProxies;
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

    static void refuse(HttpAnswer& ans, int status, Refusal code, std::string_view message) {
        ans.status = status;
        ans.contentType = kJson;
        ans.body = DrawService::refusalBody(code, message);
        ans.note = noteOf("-", "refused " + std::to_string(static_cast<int>(code)));
    }

    void post(const HttpRequest& req, HttpAnswer& ans) {
        const std::string type = req.header("Content-Type");
        const std::string encoding = req.header("Content-Encoding");
        // Multipart forms and compressed bodies are not the client's; the
        // connection is closed rather than read on.
        if (type.rfind("multipart/form-data", 0) == 0 ||
            (!encoding.empty() && encoding != "identity")) {
            ans.close = true;
            refuse(ans, 400, Refusal::BadRequest, "请求格式错误");
            return;
        }
        PostReply reply = service.handlePost(req.body, ClientId{req.client, req.peerPort}, base(req));
        ans.status = 200;
        ans.contentType = kJson;
        ans.body = std::move(reply.body);
        ans.note = noteOf(reply.function, reply.outcome);
    }

    void download(const std::string& name, HttpAnswer& ans) const {
        ans.note = noteOf("download", "not found");
        ans.status = 404;
        std::error_code ec;
        if (options.downloadDir.empty() || !isPlainFileName(name)) {
            return;
        }
        const fs::path root = fs::canonical(options.downloadDir, ec);
        const fs::path file = ec ? fs::path() : fs::canonical(root / name, ec);
        // The file must really lie in the folder (no link leading out of it).
        if (ec || file.parent_path() != root) {
            return;
        }
        // Non-blocking: a FIFO put in the folder must not hold an event thread.
        UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat info{};
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<std::uintmax_t>(info.st_size) > kMaxDownloadBytes) {
            return;
        }
        // Sent from the file as it goes: packages need not fit in memory.
        ans.status = 200;
        ans.contentType = "application/octet-stream";
        ans.file = std::move(fd);
        ans.fileSize = static_cast<std::uint64_t>(info.st_size);
        ans.note = noteOf("download", "ok");
    }

    void handle(const HttpRequest& req, HttpAnswer& ans) {
        const bool isPost = req.method == "POST";
        const bool isGet = req.method == "GET" || req.method == "HEAD";
        if (req.bodyTooLarge) {
            ans.status = 413;
            if (isPost) {
                refuse(ans, 413, Refusal::TooLarge, "请求过大");
            }
            return;
        }
        if (isPost && (req.path == "/appinit.php" || req.path == "/draw.php")) {
            post(req, ans);
        } else if (isGet && req.path == "/newphase.txt") {
            const std::string issue = service.newestIssue();
            ans.status = issue.empty() ? 503 : 200;
            ans.contentType = "text/plain; charset=utf-8";
            ans.body = issue;
            ans.note = noteOf("newphase", issue.empty() ? "no draw" : "ok");
        } else if (isGet && req.path == "/advert.html") {
            ans.contentType = "text/html; charset=utf-8";
            ans.body = service.advertPage(base(req));
            ans.note = noteOf("advert", "ok");
        } else if (isGet && req.path.rfind("/download/", 0) == 0) {
            download(req.path.substr(std::string_view("/download/").size()), ans);
        } else {
            ans.status = 404;
            // A POST elsewhere is answered in the protocol's own terms.
            if (isPost) {
                ans.contentType = kJson;
                ans.body = DrawService::refusalBody(Refusal::BadRequest, "请求格式错误");
            }
        }
    }

    void logLine(const HttpRequest& req, const HttpAnswer& ans, std::int64_t micros) const {
        const std::string note =
            ans.note.empty() ? noteOf("-", "http " + std::to_string(ans.status)) : ans.note;
        const std::string stamp = utcStamp();
        const std::string method = loggable(req.method);
        const std::string path = loggable(req.path);
        const std::string port = std::to_string(req.peerPort);
        const std::string took = std::to_string(micros);
        std::string line;
        line.reserve(stamp.size() + req.client.size() + port.size() + method.size() +
                     path.size() + note.size() + took.size() + 16);
        line.append(stamp).append(" ").append(req.client).append(":").append(port);
        line.append(" ").append(method).append(" ").append(path).append(" ").append(note);
        line.append(" ").append(took).append("us");
        if (log) {
            log(line);
        } else {
            line.push_back('\n');
            std::fputs(line.c_str(), stderr);
        }
    }
};

HttpFront::HttpFront(DrawService& service, FrontOptions options,
                     std::function<void(const std::string&)> log)
    : m_impl(std::make_unique<Impl>(service, std::move(options), std::move(log))) {}

HttpFront::~HttpFront() {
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
