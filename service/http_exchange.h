#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace quorsa::service {

// Header name and value, sent in the order given.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The most an answer body may hold, received and after content decoding: a
// service call's answer (post) and the newest-issue page (get). A longer
// answer is a failed exchange.
inline constexpr std::size_t kMaxCallAnswerBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxPageAnswerBytes = 64 * 1024;

// A synchronous HTTP exchange. Both calls return the whole answer body, or
// empty bytes when no whole answer came (no connection, time-out, cut short,
// too long).
class HttpExchange {
public:
    virtual ~HttpExchange() = default;
    // The body is returned whatever the HTTP status.
    virtual std::string post(const std::string& url, const HttpHeaders& headers,
                             const std::string& body) = 0;
    // A plain GET with "Accept: */*"; only a 2xx answer yields a body.
    virtual std::string get(const std::string& url) = 0;

    // Gives up the work under way: the exchange waiting now, and every one
    // begun before resume(), ends at once as one that got no answer. An
    // exchange that cannot wait for anything need not do anything.
    virtual void interrupt() {}
    virtual void resume() {}
};

}  // namespace quorsa::service
