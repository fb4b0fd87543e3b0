#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drawservice/service_metrics.h"

// An event-driven HTTP/1.1 server (libmicrohttpd: a few threads, each waiting
// on epoll) that holds its ground against idle and slow clients: a request
// must arrive whole within a deadline, one address group (an IPv4 address, an
// IPv6 /64) holds at most so many connections, and a body over the limit is
// refused, never kept. An idle connection costs about 4 KB, and what a flood
// of connections took is given back to the system once it ends.
//
// Trusted proxies: a request on a connection from one of them may name its
// client in X-Real-IP; the request is then the client's, and so is the
// connection while it carries the request, counted against the client's
// share. A request without the header is the proxy's own, counted against
// the proxy address's share like anyone's. Connections of a proxy that carry
// no request (just opened, or kept alive between requests) have a larger
// share of their own, `proxyIdle`.
namespace quorsa::drawservice {

struct HttpServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port
    int threads = 0;  // 0: one per core
    std::size_t maxBodyBytes = 64 * 1024;
    // From the connection's start, or from its previous answer, until a whole
    // request has come; a connection that takes longer is closed.
    std::chrono::milliseconds requestTimeout{10'000};
    std::size_t perAddress = 64;  // connections held at once by one address group
    std::size_t proxyIdle = 1024;  // a trusted proxy's connections carrying no request
    std::size_t maxConnections = 0;  // 0: what the descriptor limit allows
    // Peers whose X-Real-IP header names the client; anyone else's is ignored.
    std::vector<std::string> trustedProxies;
    // The body of the 503 answer to a connection over its share (JSON).
    std::string busyBody;
};

// Something the server refused or noticed on its own, outside any handler.
struct HttpNotice {
    std::optional<RefusalReason> refusal;  // none: a message of the HTTP layer
    std::string peer;                      // "" when not known
    int peerPort = 0;
    std::string detail;
};

// An open file descriptor, closed when dropped.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

struct HttpRequest {
    std::string method;
    std::string path;  // percent-escapes undone, without the query
    std::string client;  // the peer's address, or X-Real-IP from a trusted proxy
    int peerPort = 0;
    std::string localAddress;
    int localPort = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool bodyTooLarge = false;  // then `body` is empty and the connection closes
    // The connection is over its share (see trusted proxies): answer 503; it
    // is closed after the answer.
    bool overCap = false;
    // The request head is too large (see kMaxRequestHead): answer 431; the
    // connection is closed after the answer.
    bool headTooLarge = false;

    // The value of the first header of that name (any case); "" without it.
    std::string header(std::string_view name) const;
};

struct HttpAnswer {
    int status = 200;
    std::string contentType;  // "": no Content-Type
    std::string body;
    UniqueFd file;  // when open, `fileSize` bytes from it are the body instead
    std::uint64_t fileSize = 0;
    bool close = false;  // close the connection after this answer
    std::string note;  // handed to the completion callback as it is
};

class HttpServer {
public:
    using Handler = std::function<void(const HttpRequest&, HttpAnswer&)>;
    // After an answer went out; `micros` from the request's head to then.
    using Completion =
        std::function<void(const HttpRequest&, const HttpAnswer&, std::int64_t micros)>;
    // From the server's threads; must not wait.
    using Notify = std::function<void(const HttpNotice&)>;

    HttpServer(HttpServerOptions options, Handler handler, Completion completion,
               Notify notify = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; false and `error` when the address is not usable.
    bool bind(std::string& error);
    int port() const;
    // Answers requests until stop(); call after bind(). False when the
    // server could not start.
    bool serve();
    bool running() const;
    // From any thread, before or during serve(); serve() returns soon after.
    void stop();
    // Connections open now.
    std::size_t connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// True for an IPv4 or IPv6 address literal; `normal` gets its usual text
// (an IPv4-mapped IPv6 address as plain IPv4).
bool normalIpAddress(std::string_view text, std::string& normal);

// What a message of the HTTP layer says was refused, if anything, and the
// gist of it for a log line.
HttpNotice httpLayerNotice(std::string_view message);

}  // namespace quorsa::drawservice
