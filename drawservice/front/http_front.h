#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawservice/draw_service.h"
#include "drawservice/front/http_server.h"

// The HTTP side of the service: the routes, the answers and refusals, and the
// log line of every request and refusal, over the event-driven server of
// http_server.h. Besides the client's protocol: GET /healthz for balancers and
// service managers, and GET /metrics for operators (loopback and trusted
// proxies only, and only for requests that do not come from beyond them).
namespace quorsa::drawservice {

struct FrontOptions {
    std::string host = "127.0.0.1";
    int port = 19300;         // 0: any free port
    std::string downloadDir;  // empty: nothing to download
    int threads = 0;          // event threads; 0: one per core
    // A connection that has not sent a whole request this long after it
    // opened, or after its previous answer, is closed.
    std::chrono::milliseconds requestTimeout{10'000};
    std::size_t perAddress = 64;  // connections one address group may hold
    // Peers (proxies) whose X-Real-IP header names the client.
    std::vector<std::string> trustedProxies;
};

using LogLine = std::function<void(const std::string&)>;

class HttpFront {
public:
    // `log` receives one line per request and per refusal; it must not wait.
    // Empty: a LogWriter of its own on standard error.
    HttpFront(DrawService& service, FrontOptions options, LogLine log = {});
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds and listens; false and `error` when the address is not usable.
    bool bind(std::string& error);
    // The port bound (the real one when 0 was asked for).
    int port() const;
    // Answers requests until stop(); call after bind().
    bool serve();
    // True while serve() answers requests.
    bool running() const;
    // From any thread, once running(); serve() returns soon after.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace quorsa::drawservice
