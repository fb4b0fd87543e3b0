/*
 * Turns the service's counters into Prometheus text. The name functions map each enum value to its
 * label text. `storeCall` files a latency into one per-bucket slot and adds it to the running sum.
 * `render` walks each counter array in enum order and emits a HELP and TYPE pair before each
 * family's samples. Store buckets are kept non-cumulative and summed only while rendering. Every
 * value is loaded separately, so a render taken while counters move may mix values from slightly
 * different moments.
 */
#include "drawservice/service_metrics.h"

#include <cstdio>

namespace quorsa::drawservice {
namespace {

// Writes the two header lines that must come before a family's samples. The `help` and `name`
// strings are passed through unescaped.
void family(std::string& out, const char* name, const char* type, const char* help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// Writes one sample line as the name (labels included) and the value in decimal.
void sample(std::string& out, const std::string& name, std::uint64_t value) {
    out.append(name).append(" ").append(std::to_string(value)).append("\n");
}

// Formats a bucket bound with "%g", which gives the shortest form: 0.0005 gives "0.0005", 1 gives
// "1" and 2.5 gives "2.5".
std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

// Label text for each route. The return after the switch answers any value outside the enum, such
// as an integer cast to `Route`.
const char* routeName(Route route) {
    switch (route) {
    case Route::Handshake: return "handshake";
    case Route::Init: return "init";
    case Route::NewestDraw: return "newestdraw";
    case Route::SelectDraw: return "select_draw";
    case Route::Call: return "call";
    case Route::NewestIssue: return "newphase";
    case Route::Advert: return "advert";
    case Route::Download: return "download";
    case Route::Health: return "healthz";
    case Route::Metrics: return "metrics";
    case Route::Other: return "other";
    }
    return "other";
}

// The fallback after the switch reports an out-of-range outcome as "failed".
const char* outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Ok: return "ok";
    case Outcome::Refused: return "refused";
    case Outcome::Failed: return "failed";
    }
    return "failed";
}

// The fallback after the switch reports an out-of-range reason as "other_http".
const char* refusalReasonName(RefusalReason reason) {
    switch (reason) {
    case RefusalReason::AddressCap: return "address_cap";
    case RefusalReason::RequestTimeout: return "request_timeout";
    case RefusalReason::BodyTooLarge: return "body_too_large";
    case RefusalReason::HeaderTooLarge: return "header_too_large";
    case RefusalReason::UriTooLong: return "uri_too_long";
    case RefusalReason::Malformed: return "malformed";
    case RefusalReason::HttpVersion: return "http_version";
    case RefusalReason::OtherHttp: return "other_http";
    case RefusalReason::Unanswered: return "unanswered";
    case RefusalReason::BadKey: return "bad_key";
    case RefusalReason::BadRequest: return "bad_request";
    case RefusalReason::UnknownFunction: return "unknown_function";
    case RefusalReason::BadArguments: return "bad_arguments";
    case RefusalReason::NoDraws: return "no_draws";
    case RefusalReason::NotAllowed: return "not_allowed";
    }
    return "other_http";
}

void ServiceMetrics::storeCall(std::chrono::microseconds took, bool ok) {
    // Converts microseconds to seconds, so that the value can be compared with the bounds in
    // `kStoreBuckets`.
    const double s = static_cast<double>(took.count()) / 1e6;
    std::size_t bucket = 0;
    // Finds the first bucket whose bound is at least `s`. For example, 3000 µs is 0.003 s, which
    // passes 0.0025 and stops at 0.005, so it lands in index 3. Anything over 2.5 s runs off the
    // end into index 12, the +Inf slot.
    while (bucket < kStoreBuckets.size() && s > kStoreBuckets[bucket]) {
        ++bucket;
    }
    m_storeBuckets[bucket].fetch_add(1, std::memory_order_relaxed);
    // A negative duration adds nothing to the sum but is still counted in bucket 0.
    m_storeMicros.fetch_add(static_cast<std::uint64_t>(took.count() > 0 ? took.count() : 0),
                            std::memory_order_relaxed);
    if (!ok) {
        m_storeFailures.fetch_add(1, std::memory_order_relaxed);
    }
}

std::string ServiceMetrics::render() const {
    std::string out;
    out.reserve(6000);
    family(out, "draw_service_requests_total", "counter", "Requests answered, by route and outcome.");
    // The loop index is cast back to the enum, which holds only while the enums number from zero
    // without gaps. The flat index `r * kOutcomeCount + o` matches the one in `request()`.
    for (std::size_t r = 0; r < kRouteCount; ++r) {
        for (std::size_t o = 0; o < kOutcomeCount; ++o) {
            sample(out,
                   std::string("draw_service_requests_total{route=\"") +
                       routeName(static_cast<Route>(r)) + "\",outcome=\"" +
                       outcomeName(static_cast<Outcome>(o)) + "\"}",
                   m_requests[r * kOutcomeCount + o].load());
        }
    }
    family(out, "draw_service_refusals_total", "counter",
           "Connections and requests refused, by reason.");
    for (std::size_t r = 0; r < kRefusalReasonCount; ++r) {
        sample(out,
               std::string("draw_service_refusals_total{reason=\"") +
                   refusalReasonName(static_cast<RefusalReason>(r)) + "\"}",
               m_refusals[r].load());
    }
    family(out, "draw_service_connections", "gauge", "Client connections held now.");
    sample(out, "draw_service_connections", m_connections.load());

    family(out, "draw_service_store_seconds", "histogram",
           "Time taken by store operations, failed ones included.");
    std::uint64_t cumulative = 0;
    // The finite buckets are added up in order, because Prometheus buckets are cumulative: each
    // `le` line counts everything at or below its bound.
    for (std::size_t b = 0; b < kStoreBuckets.size(); ++b) {
        cumulative += m_storeBuckets[b].load();
        sample(out, "draw_service_store_seconds_bucket{le=\"" + seconds(kStoreBuckets[b]) + "\"}",
               cumulative);
    }
    // The +Inf slot is added last, so this line and `_count` both equal the total number of store
    // calls.
    cumulative += m_storeBuckets.back().load();
    sample(out, "draw_service_store_seconds_bucket{le=\"+Inf\"}", cumulative);
    char sum[40];
    // The sum is printed in seconds with six decimals, which keeps microsecond resolution. For
    // example, 1234567 µs prints as "1.234567".
    std::snprintf(sum, sizeof sum, "%.6f", static_cast<double>(m_storeMicros.load()) / 1e6);
    out.append("draw_service_store_seconds_sum ").append(sum).append("\n");
    sample(out, "draw_service_store_seconds_count", cumulative);
    family(out, "draw_service_store_failures_total", "counter", "Store operations that failed.");
    sample(out, "draw_service_store_failures_total", m_storeFailures.load());

    family(out, "draw_service_leading", "gauge",
           "1 while this instance keeps the schedule, else 0.");
    sample(out, "draw_service_leading", static_cast<std::uint64_t>(m_leading.load()));
    family(out, "draw_service_draws_written_total", "counter", "Draws this instance stored.");
    sample(out, "draw_service_draws_written_total", m_drawsWritten.load());
    family(out, "draw_service_log_lines_dropped_total", "counter",
           "Log lines dropped because the log could not take them in time.");
    sample(out, "draw_service_log_lines_dropped_total", m_logDropped.load());
    return out;
}

}  // namespace quorsa::drawservice
