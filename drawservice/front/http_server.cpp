#include "drawservice/front/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace quorsa::drawservice {
namespace {

using Clock = std::chrono::steady_clock;

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "ADDR" and port of a socket address; mapped IPv4 shown as IPv4.
std::pair<std::string, int> describe(const sockaddr* sa) {
    char text[INET6_ADDRSTRLEN] = {};
    if (sa == nullptr) {
        return {"", 0};
    }
    if (sa->sa_family == AF_INET) {
        sockaddr_in in{};
        std::memcpy(&in, sa, sizeof in);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        return {text, ntohs(in.sin_port)};
    }
    if (sa->sa_family == AF_INET6) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, sa, sizeof in6);
        if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
            inet_ntop(AF_INET, &in6.sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        }
        return {text, ntohs(in6.sin6_port)};
    }
    return {"", 0};
}

std::size_t descriptorRoom() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 1 << 20;
    }
    // Kept back for the store, the log and files being downloaded.
    const auto soft = static_cast<std::size_t>(limit.rlim_cur);
    return soft > 128 ? soft - 64 : soft / 2;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return {};
}

bool normalIpAddress(std::string_view text, std::string& normal) {
    const std::string copy(text);
    in_addr v4{};
    in6_addr v6{};
    char out[INET6_ADDRSTRLEN] = {};
    if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
        inet_ntop(AF_INET, &v4, out, sizeof out);
    } else if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_V4MAPPED(&v6)) {
            inet_ntop(AF_INET, &v6.s6_addr[12], out, sizeof out);
        } else {
            inet_ntop(AF_INET6, &v6, out, sizeof out);
        }
    } else {
        return false;
    }
    normal = out;
    return true;
}

struct HttpServer::Impl {
    // One TCP connection: MHD's socket context, from start to close.
    struct Connection {
        int fd = -1;
        std::string peer;
        int peerPort = 0;
        std::string local;
        int localPort = 0;
        bool trusted = false;
        bool armed = true;  // a whole request is awaited until `deadline`
        Clock::time_point deadline;
    };
    // One request: MHD's request context, from its head to its answer.
    struct Exchange {
        HttpRequest request;
        HttpAnswer answer;
        Clock::time_point start;
        bool answered = false;
    };

    HttpServerOptions options;
    Handler handler;
    Completion completion;
    std::unordered_set<std::string> trusted;
    UniqueFd listenFd;
    int port = 0;
    MHD_Daemon* daemon = nullptr;
    std::atomic<bool> isRunning{false};

    std::mutex stopMutex;
    std::condition_variable stopWake;
    bool stopping = false;

    std::mutex connMutex;
    std::unordered_map<Connection*, std::unique_ptr<Connection>> connections;
    std::unordered_map<std::string, std::size_t> perAddress;

    Impl(HttpServerOptions o, Handler h, Completion c)
        : options(std::move(o)), handler(std::move(h)), completion(std::move(c)) {
        for (const auto& address : options.trustedProxies) {
            std::string normal;
            if (normalIpAddress(address, normal)) {
                trusted.insert(normal);
            }
        }
    }

    static void onConnection(void* cls, MHD_Connection* c, void** socketContext,
                             MHD_ConnectionNotificationCode code) {
        static_cast<Impl*>(cls)->connectionEvent(c, socketContext, code);
    }

    void connectionEvent(MHD_Connection* c, void** socketContext,
                         MHD_ConnectionNotificationCode code) {
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto conn = std::make_unique<Connection>();
            if (const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD)) {
                conn->fd = info->connect_fd;
            }
            if (const auto* info =
                    MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
                std::tie(conn->peer, conn->peerPort) = describe(info->client_addr);
            }
            sockaddr_storage local{};
            socklen_t length = sizeof local;
            if (conn->fd >= 0 &&
                ::getsockname(conn->fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
                std::tie(conn->local, conn->localPort) =
                    describe(reinterpret_cast<sockaddr*>(&local));
            }
            conn->trusted = trusted.count(conn->peer) > 0;
            conn->deadline = Clock::now() + options.requestTimeout;
            Connection* raw = conn.get();
            std::lock_guard lock(connMutex);
            if (!raw->trusted && ++perAddress[raw->peer] > options.perAddress) {
                // Over its address's share: closed before it is read.
                ::shutdown(raw->fd, SHUT_RDWR);
                raw->armed = false;
            }
            connections.emplace(raw, std::move(conn));
            *socketContext = raw;
        } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            auto* raw = static_cast<Connection*>(*socketContext);
            if (raw == nullptr) {
                return;
            }
            // Under the lock, before MHD closes the descriptor: the reaper
            // never shuts a descriptor that was handed on.
            std::lock_guard lock(connMutex);
            if (!raw->trusted) {
                const auto found = perAddress.find(raw->peer);
                if (found != perAddress.end() && --found->second == 0) {
                    perAddress.erase(found);
                }
            }
            connections.erase(raw);
            *socketContext = nullptr;
        }
    }

    static Connection* connectionOf(MHD_Connection* c) {
        const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info == nullptr ? nullptr : static_cast<Connection*>(info->socket_context);
    }

    void disarm(Connection* conn) {
        if (conn != nullptr) {
            std::lock_guard lock(connMutex);
            conn->armed = false;
        }
    }

    static MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
        static_cast<HttpRequest*>(cls)->headers.emplace_back(key != nullptr ? key : "",
                                                             value != nullptr ? value : "");
        return MHD_YES;
    }

    static MHD_Result onRequest(void* cls, MHD_Connection* c, const char* url, const char* method,
                                const char*, const char* upload, std::size_t* uploadSize,
                                void** requestContext) {
        return static_cast<Impl*>(cls)->request(c, url, method, upload, uploadSize,
                                                requestContext);
    }

    MHD_Result request(MHD_Connection* c, const char* url, const char* method, const char* upload,
                       std::size_t* uploadSize, void** requestContext) {
        auto* exchange = static_cast<Exchange*>(*requestContext);
        if (exchange == nullptr) {
            auto fresh = std::make_unique<Exchange>();
            fresh->start = Clock::now();
            HttpRequest& req = fresh->request;
            req.method = method != nullptr ? method : "";
            req.path = url != nullptr ? url : "";
            MHD_get_connection_values(c, MHD_HEADER_KIND, &Impl::collectHeader, &req);
            const Connection* conn = connectionOf(c);
            if (conn != nullptr) {
                req.client = conn->peer;
                req.peerPort = conn->peerPort;
                req.localAddress = conn->local;
                req.localPort = conn->localPort;
                std::string forwarded;
                if (conn->trusted && normalIpAddress(req.header("X-Real-IP"), forwarded)) {
                    req.client = forwarded;
                }
            }
            const std::string length = req.header("Content-Length");
            std::uint64_t declared = 0;
            const auto parsed =
                std::from_chars(length.data(), length.data() + length.size(), declared);
            req.bodyTooLarge = !length.empty() && (parsed.ec != std::errc() ||
                                                   declared > options.maxBodyBytes);
            exchange = fresh.release();
            *requestContext = exchange;
            if (!exchange->request.bodyTooLarge) {
                return MHD_YES;
            }
            // Refused on its head: the body is never read.
            return answer(c, *exchange);
        }
        if (*uploadSize > 0) {
            HttpRequest& req = exchange->request;
            if (!req.bodyTooLarge && req.body.size() + *uploadSize <= options.maxBodyBytes) {
                req.body.append(upload, *uploadSize);
            } else {
                // Read to its end (within the deadline) so the refusal can be sent.
                req.bodyTooLarge = true;
                req.body.clear();
            }
            *uploadSize = 0;
            return MHD_YES;
        }
        if (exchange->answered) {
            return MHD_YES;
        }
        return answer(c, *exchange);
    }

    MHD_Result answer(MHD_Connection* c, Exchange& exchange) {
        disarm(connectionOf(c));
        HttpAnswer& ans = exchange.answer;
        handler(exchange.request, ans);
        if (exchange.request.bodyTooLarge) {
            ans.close = true;
        }
        exchange.answered = true;
        MHD_Response* response = nullptr;
        if (ans.file.get() >= 0) {
            response = MHD_create_response_from_fd64(ans.fileSize, ans.file.get());
            if (response != nullptr) {
                ans.file.release();  // closed with the response
            }
        } else {
            response = MHD_create_response_from_buffer(ans.body.size(), ans.body.data(),
                                                       MHD_RESPMEM_MUST_COPY);
        }
        if (response == nullptr) {
            return MHD_NO;
        }
        if (!ans.contentType.empty()) {
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                    ans.contentType.c_str());
        }
        if (ans.close) {
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        }
        const MHD_Result queued =
            MHD_queue_response(c, static_cast<unsigned int>(ans.status), response);
        MHD_destroy_response(response);
        return queued;
    }

    static void onCompleted(void* cls, MHD_Connection* c, void** requestContext,
                            MHD_RequestTerminationCode) {
        static_cast<Impl*>(cls)->completed(c, requestContext);
    }

    void completed(MHD_Connection* c, void** requestContext) {
        std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(*requestContext));
        *requestContext = nullptr;
        if (Connection* conn = connectionOf(c)) {
            std::lock_guard lock(connMutex);
            conn->armed = true;
            conn->deadline = Clock::now() + options.requestTimeout;
        }
        if (exchange && exchange->answered && completion) {
            const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                    Clock::now() - exchange->start)
                                    .count();
            completion(exchange->request, exchange->answer, micros);
        }
    }

    // Closes the connections whose request did not come whole in time.
    void reap() {
        const auto tick = std::clamp<std::chrono::milliseconds>(
            options.requestTimeout / 8, std::chrono::milliseconds(10),
            std::chrono::milliseconds(250));
        std::unique_lock stopLock(stopMutex);
        while (!stopWake.wait_for(stopLock, tick, [this] { return stopping; })) {
            const auto now = Clock::now();
            std::lock_guard lock(connMutex);
            for (auto& [raw, conn] : connections) {
                if (conn->armed && now >= conn->deadline) {
                    conn->armed = false;
                    ::shutdown(conn->fd, SHUT_RDWR);
                }
            }
        }
    }
};

HttpServer::HttpServer(HttpServerOptions options, Handler handler, Completion completion)
    : m_impl(std::make_unique<Impl>(std::move(options), std::move(handler),
                                    std::move(completion))) {}

HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::bind(std::string& error) {
    Impl& impl = *m_impl;
    const std::string where = impl.options.host + ":" + std::to_string(impl.options.port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(impl.options.port);
    if (::getaddrinfo(impl.options.host.c_str(), service.c_str(), &hints, &found) != 0) {
        error = "cannot listen on " + where;
        return false;
    }
    for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        UniqueFd fd(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol));
        if (fd.get() < 0) {
            continue;
        }
        const int one = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd.get(), ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd.get(), 4096) == 0) {
            impl.listenFd = std::move(fd);
            break;
        }
    }
    ::freeaddrinfo(found);
    if (impl.listenFd.get() < 0) {
        error = "cannot listen on " + where;
        return false;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(impl.listenFd.get(), reinterpret_cast<sockaddr*>(&bound), &length);
    impl.port = describe(reinterpret_cast<sockaddr*>(&bound)).second;
    return true;
}

int HttpServer::port() const {
    return m_impl->port;
}

bool HttpServer::serve() {
    Impl& impl = *m_impl;
    {
        std::lock_guard lock(impl.stopMutex);
        if (impl.stopping || impl.listenFd.get() < 0) {
            return false;
        }
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto threads =
        static_cast<unsigned>(impl.options.threads > 0 ? impl.options.threads : cores);
    const auto limit = static_cast<unsigned>(std::min<std::size_t>(
        impl.options.maxConnections > 0 ? impl.options.maxConnections : descriptorRoom(),
        1u << 30));
    // MHD's own idle limit backs the reaper up on answers nobody reads.
    const auto idleSeconds = static_cast<unsigned>(std::max<std::int64_t>(
        1, std::chrono::ceil<std::chrono::seconds>(impl.options.requestTimeout).count()));
    const int listenFd = impl.listenFd.release();  // MHD closes it when it stops
    impl.daemon = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC, 0, nullptr, nullptr, &Impl::onRequest, &impl,
        MHD_OPTION_LISTEN_SOCKET, listenFd, MHD_OPTION_THREAD_POOL_SIZE, threads,
        MHD_OPTION_CONNECTION_LIMIT, limit, MHD_OPTION_CONNECTION_TIMEOUT, idleSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<std::size_t>(32 * 1024),
        MHD_OPTION_NOTIFY_CONNECTION, &Impl::onConnection, &impl, MHD_OPTION_NOTIFY_COMPLETED,
        &Impl::onCompleted, &impl, MHD_OPTION_END);
    if (impl.daemon == nullptr) {
        ::close(listenFd);
        return false;
    }
    impl.isRunning = true;
    std::thread reaper([&impl] { impl.reap(); });
    {
        std::unique_lock lock(impl.stopMutex);
        impl.stopWake.wait(lock, [&impl] { return impl.stopping; });
    }
    reaper.join();
    MHD_stop_daemon(impl.daemon);
    impl.daemon = nullptr;
    impl.isRunning = false;
    return true;
}

bool HttpServer::running() const {
    return m_impl->isRunning;
}

void HttpServer::stop() {
    {
        std::lock_guard lock(m_impl->stopMutex);
        m_impl->stopping = true;
    }
    m_impl->stopWake.notify_all();
}

}  // namespace quorsa::drawservice
