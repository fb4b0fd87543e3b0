#include "drawservice/front/http_server.h"

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <malloc.h>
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
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "drawservice/front/address_group.h"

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

// Bytes of memory each connection may use for its request head and answer
// head. The HTTP library clears all of it after every answer, so all of it
// stays resident while the connection is held: this is most of what an idle
// connection costs (about 3.7 KB in all).
constexpr std::size_t kConnectionMemory = 3 * 1024;

// The largest request head handled (the client's is about 350 bytes; through
// a proxy, about 450): a larger one could leave the connection no memory for
// its answer. Each header also takes a record of the library's.
constexpr std::size_t kMaxRequestHead = 2048;
constexpr std::size_t kHeaderRecord = 64;

// After this many connections closed since the last time, freed memory is
// handed back to the system (the allocator keeps it otherwise).
constexpr std::size_t kTrimAfterClosed = 1000;

// How long a connection refused at once is kept to let its answer be read.
constexpr auto kRefusedLinger = std::chrono::seconds(1);

// The key under which a trusted proxy's connections without a request count.
std::string proxyKey(const std::string& peer) {
    return "proxy " + peer;
}

// The text of an HTML error page's body, tags dropped.
std::string bodyText(std::string_view html) {
    const std::size_t open = html.find("<body>");
    const std::size_t close = html.find("</body>");
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
        html = html.substr(open + 6, close - open - 6);
    }
    std::string out;
    bool inTag = false;
    for (char c : html) {
        if (c == '<') {
            inTag = true;
        } else if (c == '>') {
            inTag = false;
        } else if (!inTag) {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

HttpNotice httpLayerNotice(std::string_view message) {
    HttpNotice notice;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.remove_suffix(1);
    }
    notice.detail = std::string(message.substr(0, 300));
    constexpr std::string_view status = "HTTP response code is ";
    if (const std::size_t at = message.find(status); at != std::string_view::npos) {
        int code = 0;
        const char* first = message.data() + at + status.size();
        std::from_chars(first, message.data() + message.size(), code);
        switch (code) {
        case 400: notice.refusal = RefusalReason::Malformed; break;
        case 413: notice.refusal = RefusalReason::BodyTooLarge; break;
        case 414: notice.refusal = RefusalReason::UriTooLong; break;
        case 431: notice.refusal = RefusalReason::HeaderTooLarge; break;
        case 505: notice.refusal = RefusalReason::HttpVersion; break;
        default: notice.refusal = RefusalReason::OtherHttp; break;
        }
        notice.detail = std::to_string(code) + " " + bodyText(message.substr(at));
    }
    return notice;
}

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
        bool refused = false;  // over its share: answered at once, closed soon
        bool named = false;    // a trusted proxy's request naming its client is on it
        bool reaped = false;   // closed here for taking too long
        std::atomic<bool> handled{false};  // a request of it reached the handler
        std::string countedAs;  // its entry in `held`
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
    Notify notify;
    std::unordered_set<std::string> trusted;
    std::string busyAnswer;  // the whole 503 answer, head and body
    UniqueFd listenFd;
    int port = 0;
    MHD_Daemon* daemon = nullptr;
    std::atomic<bool> isRunning{false};

    std::mutex stopMutex;
    std::condition_variable stopWake;
    bool stopping = false;

    mutable std::mutex connMutex;
    std::unordered_map<Connection*, std::unique_ptr<Connection>> connections;
    // Connections held per address group, and per trusted proxy those that
    // carry no request (see proxyKey).
    std::unordered_map<std::string, std::size_t> held;
    std::size_t closedSinceTrim = 0;

    Impl(HttpServerOptions o, Handler h, Completion c, Notify n)
        : options(std::move(o)), handler(std::move(h)), completion(std::move(c)),
          notify(std::move(n)) {
        for (const auto& address : options.trustedProxies) {
            std::string normal;
            if (normalIpAddress(address, normal)) {
                trusted.insert(normal);
            }
        }
        busyAnswer = "HTTP/1.1 503 Service Unavailable\r\n"
                     "Content-Type: application/json; charset=utf-8\r\n"
                     "Content-Length: " +
                     std::to_string(options.busyBody.size()) +
                     "\r\nRetry-After: 10\r\nConnection: close\r\n\r\n" + options.busyBody;
    }

    void tell(HttpNotice notice) const {
        if (notify) {
            notify(notice);
        }
    }

    static void onLibraryMessage(void* cls, const char* format, va_list args) {
        char text[1024];
        std::vsnprintf(text, sizeof text, format, args);
        static_cast<const Impl*>(cls)->tell(httpLayerNotice(text));
    }

    // Under connMutex.
    void count(Connection& conn, const std::string& key) {
        if (conn.countedAs == key) {
            return;
        }
        if (!conn.countedAs.empty()) {
            const auto found = held.find(conn.countedAs);
            if (found != held.end() && --found->second == 0) {
                held.erase(found);
            }
        }
        conn.countedAs = key;
        if (!key.empty()) {
            ++held[key];
        }
    }

    // Under connMutex: a canned 503 now, the close a moment later (a close at
    // once could reset the connection before the client read the answer).
    void refuseAtOnce(Connection& conn) {
        ::send(conn.fd, busyAnswer.data(), busyAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(conn.fd, SHUT_WR);
        conn.refused = true;
        conn.armed = true;
        conn.deadline = Clock::now() + kRefusedLinger;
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
            bool refused = false;
            {
                std::lock_guard lock(connMutex);
                if (raw->trusted) {
                    count(*raw, proxyKey(raw->peer));
                    refused = held[raw->countedAs] > options.proxyIdle;
                } else {
                    count(*raw, addressGroup(raw->peer));
                    refused = held[raw->countedAs] > options.perAddress;
                }
                if (refused) {
                    refuseAtOnce(*raw);
                }
                connections.emplace(raw, std::move(conn));
            }
            *socketContext = raw;
            if (refused) {
                tell({RefusalReason::AddressCap, raw->peer, raw->peerPort,
                      "over the share of " + addressGroup(raw->peer)});
            }
        } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            auto* raw = static_cast<Connection*>(*socketContext);
            if (raw == nullptr) {
                return;
            }
            std::optional<HttpNotice> unanswered;
            {
                // Under the lock, before MHD closes the descriptor: the reaper
                // never shuts a descriptor that was handed on.
                std::lock_guard lock(connMutex);
                if (!raw->refused && !raw->reaped && !raw->handled) {
                    unanswered = droppedByLibrary(*raw);
                }
                count(*raw, {});
                connections.erase(raw);
                ++closedSinceTrim;
                *socketContext = nullptr;
            }
            if (unanswered) {
                tell(std::move(*unanswered));
            }
        }
    }

    // A connection that sent bytes, was closed before any request of it
    // reached the handler and was sent nothing was dropped without a word:
    // not HTTP, a head too large to answer, or a client that left in the
    // middle of its request head.
    static std::optional<HttpNotice> droppedByLibrary(const Connection& conn) {
        tcp_info info{};
        socklen_t length = sizeof info;
        if (::getsockopt(conn.fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
            length < offsetof(tcp_info, tcpi_bytes_sent) + sizeof info.tcpi_bytes_sent ||
            info.tcpi_bytes_sent != 0) {
            return std::nullopt;
        }
        // The peer's FIN counts as a byte received; at its end of file it came.
        std::uint64_t received = info.tcpi_bytes_received;
        char probe = 0;
        if (received > 0 && ::recv(conn.fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
            --received;
        }
        if (received == 0) {
            return std::nullopt;
        }
        return HttpNotice{RefusalReason::Unanswered, conn.peer, conn.peerPort,
                          "closed without an answer after " + std::to_string(received) +
                              " bytes"};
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

    // A trusted proxy's request counts against its client's share when it
    // names one, else against the proxy's own. True when that share is full.
    bool attribute(Connection& conn, HttpRequest& req) {
        std::string forwarded;
        const bool named = normalIpAddress(req.header("X-Real-IP"), forwarded);
        if (named) {
            req.client = forwarded;
        }
        std::lock_guard lock(connMutex);
        conn.named = named;
        count(conn, addressGroup(named ? forwarded : conn.peer));
        return held[conn.countedAs] > options.perAddress;
    }

    MHD_Result request(MHD_Connection* c, const char* url, const char* method, const char* upload,
                       std::size_t* uploadSize, void** requestContext) {
        auto* exchange = static_cast<Exchange*>(*requestContext);
        if (exchange == nullptr) {
            Connection* conn = connectionOf(c);
            if (conn != nullptr && conn->refused) {
                return MHD_NO;  // answered already; closed now
            }
            if (conn != nullptr) {
                conn->handled = true;
            }
            auto fresh = std::make_unique<Exchange>();
            fresh->start = Clock::now();
            HttpRequest& req = fresh->request;
            req.method = method != nullptr ? method : "";
            req.path = url != nullptr ? url : "";
            MHD_get_connection_values(c, MHD_HEADER_KIND, &Impl::collectHeader, &req);
            if (conn != nullptr) {
                req.client = conn->peer;
                req.peerPort = conn->peerPort;
                req.localAddress = conn->local;
                req.localPort = conn->localPort;
                if (conn->trusted) {
                    req.overCap = attribute(*conn, req);
                }
            }
            const std::string length = req.header("Content-Length");
            std::uint64_t declared = 0;
            const auto parsed =
                std::from_chars(length.data(), length.data() + length.size(), declared);
            req.bodyTooLarge = !length.empty() && (parsed.ec != std::errc() ||
                                                   declared > options.maxBodyBytes);
            req.headTooLarge = headSize(req) > kMaxRequestHead;
            exchange = fresh.release();
            *requestContext = exchange;
            if (!req.bodyTooLarge && !req.overCap && !req.headTooLarge) {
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

    // What the request line and headers took of the connection's memory, about.
    static std::size_t headSize(const HttpRequest& req) {
        std::size_t size = req.method.size() + req.path.size() + 16;
        for (const auto& [key, value] : req.headers) {
            size += key.size() + value.size() + 4 + kHeaderRecord;
        }
        return size;
    }

    MHD_Result answer(MHD_Connection* c, Exchange& exchange) {
        disarm(connectionOf(c));
        HttpAnswer& ans = exchange.answer;
        handler(exchange.request, ans);
        if (exchange.request.bodyTooLarge || exchange.request.overCap ||
            exchange.request.headTooLarge) {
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
            // Kept alive for the proxy's next request, whoever's it is.
            if (conn->named) {
                conn->named = false;
                count(*conn, proxyKey(conn->peer));
            }
        }
        if (exchange && exchange->answered && completion) {
            const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                    Clock::now() - exchange->start)
                                    .count();
            completion(exchange->request, exchange->answer, micros);
        }
    }

    // Closes the connections whose request did not come whole in time, and
    // gives memory back after many connections closed.
    void reap() {
        const auto tick = std::clamp<std::chrono::milliseconds>(
            options.requestTimeout / 8, std::chrono::milliseconds(10),
            std::chrono::milliseconds(250));
        std::unique_lock stopLock(stopMutex);
        std::vector<HttpNotice> timedOut;
        while (!stopWake.wait_for(stopLock, tick, [this] { return stopping; })) {
            const auto now = Clock::now();
            bool trim = false;
            {
                std::lock_guard lock(connMutex);
                for (auto& [raw, conn] : connections) {
                    if (conn->armed && now >= conn->deadline) {
                        conn->armed = false;
                        conn->reaped = true;
                        ::shutdown(conn->fd, SHUT_RDWR);
                        // A kept-alive connection closed after its answers is no refusal.
                        if (!conn->refused && !conn->handled) {
                            timedOut.push_back({RefusalReason::RequestTimeout, conn->peer,
                                                conn->peerPort, "no whole request in time"});
                        }
                    }
                }
                if (closedSinceTrim >= kTrimAfterClosed) {
                    closedSinceTrim = 0;
                    trim = true;
                }
            }
            for (HttpNotice& notice : timedOut) {
                tell(std::move(notice));
            }
            timedOut.clear();
            if (trim) {
                ::malloc_trim(0);
            }
        }
    }
};

HttpServer::HttpServer(HttpServerOptions options, Handler handler, Completion completion,
                       Notify notify)
    : m_impl(std::make_unique<Impl>(std::move(options), std::move(handler),
                                    std::move(completion), std::move(notify))) {}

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
    // MHD's own idle limit backs the reaper up on answers nobody reads; a
    // second later than the reaper, which says why it closes.
    const auto idleSeconds = static_cast<unsigned>(std::max<std::int64_t>(
        1, std::chrono::ceil<std::chrono::seconds>(impl.options.requestTimeout).count() + 1));
    const int listenFd = impl.listenFd.release();  // MHD closes it when it stops
    // The library's own refusals (431, 414, 400, ...) reach the log only
    // through its messages; the logger must be the first option.
    impl.daemon = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_ERROR_LOG, 0, nullptr, nullptr,
        &Impl::onRequest, &impl, MHD_OPTION_EXTERNAL_LOGGER, &Impl::onLibraryMessage, &impl,
        MHD_OPTION_LISTEN_SOCKET, listenFd,
        // One thread is no pool (the library warns of a pool of one).
        MHD_OPTION_THREAD_POOL_SIZE, threads > 1 ? threads : 0u,
        MHD_OPTION_CONNECTION_LIMIT, limit, MHD_OPTION_CONNECTION_TIMEOUT, idleSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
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

std::size_t HttpServer::connections() const {
    std::lock_guard lock(m_impl->connMutex);
    return m_impl->connections.size();
}

void HttpServer::stop() {
    {
        std::lock_guard lock(m_impl->stopMutex);
        m_impl->stopping = true;
    }
    m_impl->stopWake.notify_all();
}

}  // namespace quorsa::drawservice
