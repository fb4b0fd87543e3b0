#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An event-driven HTTP/1.1 server (libmicrohttpd: a few threads, each waiting
// on epoll) that holds its ground against idle and slow clients: a request
// must arrive whole within a deadline, one address holds at most so many
// connections, and a body over the limit is refused, never kept.
namespace quorsa::drawservice {

struct HttpServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port
    int threads = 0;  // 0: one per core
    std::size_t maxBodyBytes = 64 * 1024;
    // From the connection's start, or from its previous answer, until a whole
    // request has come; a connection that takes longer is closed.
    std::chrono::milliseconds requestTimeout{10'000};
    std::size_t perAddress = 64;  // connections held at once by one peer address
    std::size_t maxConnections = 0;  // 0: what the descriptor limit allows
    // Peers whose X-Real-IP header names the client; anyone else's is ignored.
    // They are not held to `perAddress`: all their clients come through them.
    std::vector<std::string> trustedProxies;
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

    HttpServer(HttpServerOptions options, Handler handler, Completion completion);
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

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// True for an IPv4 or IPv6 address literal; `normal` gets its usual text
// (an IPv4-mapped IPv6 address as plain IPv4).
bool normalIpAddress(std::string_view text, std::string& normal);

}  // namespace quorsa::drawservice
