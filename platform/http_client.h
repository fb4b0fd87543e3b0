#pragma once

#include <memory>
#include <string>

#include "service/http_exchange.h"

namespace quorsa::platform {

// HTTP/1.1 over a Qt socket with a synchronous interface, one connection per
// exchange. The answer is read here rather than by Qt's HTTP stack, which
// hands over a chunked body cut short as if it were whole: compressed answers
// are inflated, every answer is capped while it streams, and one cut short of
// its framing is no answer. While it waits it runs a local event loop that
// handles every event, user input included, so the window answers while a
// call waits; callers keep their own work from running nested (the window's
// command gate). Needs a QCoreApplication.
class HttpClient final : public service::HttpExchange {
public:
    // The time-out covers a whole exchange.
    explicit HttpClient(int timeoutMillis = 30000);
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    std::string post(const std::string& url, const service::HttpHeaders& headers,
                     const std::string& body) override;
    std::string get(const std::string& url) override;
    // Safe to call from an event handled during an exchange's wait.
    void interrupt() override;
    void resume() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace quorsa::platform
