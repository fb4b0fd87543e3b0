#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// The figures an operator reads from GET /metrics, fed by every part of the
// service: the HTTP front counts requests and refusals, the store reports how
// long it took, the schedule whether this instance leads and what it drew,
// the log what it had to drop. Lock-free; safe from any thread.
namespace quorsa::drawservice {

enum class Route {
    Handshake,
    Init,
    NewestDraw,
    SelectDraw,
    Call,  // a POST that named no function the service knows
    NewestIssue,
    Advert,
    Download,
    Health,
    Metrics,
    Other,
};
inline constexpr std::size_t kRouteCount = 11;

enum class Outcome {
    Ok,
    Refused,  // the request's fault, or not for this client
    Failed,   // the service's fault: store, internal error, no draw to serve
};
inline constexpr std::size_t kOutcomeCount = 3;

// Why the service refused a connection or a request.
enum class RefusalReason {
    AddressCap,      // the address group holds its share of connections
    RequestTimeout,  // no whole request within the deadline
    BodyTooLarge,
    HeaderTooLarge,
    UriTooLong,
    Malformed,      // HTTP the server could not read
    HttpVersion,    // not HTTP/1.x
    OtherHttp,      // another status the HTTP layer answered on its own
    Unanswered,     // dropped by the HTTP layer without an answer
    BadKey,         // no outstanding call key fits
    BadRequest,     // not the protocol's form
    UnknownFunction,
    BadArguments,
    NoDraws,
    NotAllowed,  // /metrics from outside
};
inline constexpr std::size_t kRefusalReasonCount = 15;

const char* routeName(Route route);
const char* outcomeName(Outcome outcome);
const char* refusalReasonName(RefusalReason reason);

class ServiceMetrics {
public:
    void request(Route route, Outcome outcome) {
        m_requests[index(route) * kOutcomeCount + index(outcome)].fetch_add(
            1, std::memory_order_relaxed);
    }
    void refusal(RefusalReason reason) {
        m_refusals[index(reason)].fetch_add(1, std::memory_order_relaxed);
    }
    void setConnectionsHeld(std::size_t count) {
        m_connections.store(count, std::memory_order_relaxed);
    }
    // One store operation and how long it took, whether it succeeded or not.
    void storeCall(std::chrono::microseconds took, bool ok);
    void setLeading(bool leading) { m_leading.store(leading ? 1 : 0, std::memory_order_relaxed); }
    void drawsWritten(std::uint64_t count) {
        m_drawsWritten.fetch_add(count, std::memory_order_relaxed);
    }
    void logLineDropped() { m_logDropped.fetch_add(1, std::memory_order_relaxed); }

    std::uint64_t requests(Route route, Outcome outcome) const {
        return m_requests[index(route) * kOutcomeCount + index(outcome)].load();
    }
    std::uint64_t refusals(RefusalReason reason) const { return m_refusals[index(reason)].load(); }
    std::uint64_t logLinesDropped() const { return m_logDropped.load(); }

    // Everything in the Prometheus text format (version 0.0.4).
    std::string render() const;

    // Upper bounds of the store latency buckets, in seconds.
    static constexpr std::array<double, 12> kStoreBuckets = {
        0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5};

private:
    template <typename E>
    static constexpr std::size_t index(E value) {
        return static_cast<std::size_t>(value);
    }

    std::array<std::atomic<std::uint64_t>, kRouteCount * kOutcomeCount> m_requests{};
    std::array<std::atomic<std::uint64_t>, kRefusalReasonCount> m_refusals{};
    std::atomic<std::size_t> m_connections{0};
    // Per bucket, not cumulative; the last one is +Inf.
    std::array<std::atomic<std::uint64_t>, kStoreBuckets.size() + 1> m_storeBuckets{};
    std::atomic<std::uint64_t> m_storeMicros{0};
    std::atomic<std::uint64_t> m_storeFailures{0};
    std::atomic<int> m_leading{0};
    std::atomic<std::uint64_t> m_drawsWritten{0};
    std::atomic<std::uint64_t> m_logDropped{0};
};

}  // namespace quorsa::drawservice
