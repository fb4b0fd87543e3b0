#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "drawservice/front/call_keys.h"
#include "drawservice/service_metrics.h"
#include "drawservice/schedule/draw_keeper.h"
#include "drawservice/schedule/draw_schedule.h"
#include "drawservice/store/draw_store.h"
#include "drawservice/store/held_draws.h"
#include "drawservice/store/timed_draw_store.h"
#include "drawservice/front/request_decoding.h"
#include "platform/time_source.h"

// The service side of the client protocol, without HTTP: the handshake, the
// functions "init", "newestdraw" and "select_draw", the newest issue text and
// the advert page. Safe to call from many threads at once. No request waits
// on the store: draws are answered from the newest ones held in memory,
// which catchUp (the ticker's work, never a request's) keeps up to date.
namespace quorsa::drawservice {

// Refusal codes ("errcode"); 0 is success.
enum class Refusal : int {
    BadKey = 1001,
    BadRequest = 1002,
    UnknownFunction = 1003,
    BadArguments = 1004,
    TooLarge = 1005,
    NoDraws = 1006,
    Busy = 1007,  // the client's address holds its share of connections
    Internal = 1500,
};

inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;
inline constexpr int kMaxSelectCount = 1000;

struct ServiceConfig {
    std::string announceVersion = "1.15";
    std::string packageName = "quorsa-client";  // served under /download/
    CallKeyLimits keyLimits;
    bool simulate = true;  // false: only imported and published draws
    // The base "init" announces and the advert page links to, as clients
    // reach the service (e.g. "https://draws.example.com"); empty: the
    // address each request came to.
    std::string publicUrl;
};


// What a POST was and how it ended, for the answer and the log.
struct PostReply {
    std::string body;
    std::string function;  // "handshake", a funname, or "-"
    std::string outcome;   // "ok" or "refused <code>"
    int errcode = 0;       // the answer's "errcode"
};

// Whether the service can answer draws, and if not, why.
struct Health {
    bool ok = false;
    std::string reason;
};

class DrawService {
public:
    DrawService(DrawStore& store, DrawSchedule schedule, const platform::TimeSource& time,
                ServiceConfig config = {});

    // `base` is "http://HOST:PORT" as the request reached this service; the
    // public URL, when set, is announced instead.
    PostReply handlePost(std::string_view body, const ClientId& client, const std::string& base);
    // prefix + seq of the newest draw held; "" when there is none.
    std::string newestIssue() const;
    std::string advertPage(const std::string& base) const;
    // From what the last catch-up found; reads nothing.
    Health health() const;

    // The ticker's work: holds or seeks the lease, draws every slot that has
    // come (when simulating and leading), and reads the newest draws into
    // memory. False and `error` when the store failed; what is held stays.
    bool catchUp(std::string& error);
    std::int64_t nextDue() const { return m_keeper.nextDue(); }
    // Whether this instance held the lease at its last catch-up.
    bool leading() const { return m_keeper.leading(); }
    // Gives the lease up at a clean stop.
    void stepDown();

    const ServiceConfig& config() const { return m_config; }
    CallKeyTable& keys() { return m_keys; }
    ServiceMetrics& metrics() { return m_metrics; }

    static std::string refusalBody(Refusal code, std::string_view message);

private:
    PostReply call(const std::string& data, const ClientId& client, const std::string& base);
    PostReply init(const Envelope& envelope, const std::string& base);
    PostReply newestDraw(const Envelope& envelope);
    PostReply selectDraw(const Envelope& envelope);
    std::int64_t nowSeconds() const;
    const std::string& announced(const std::string& base) const;
    // The "data" payload of a newestdraw answer for `newest`, before encoding.
    std::string newestPayload(const StoredDraw& newest) const;

    ServiceMetrics m_metrics;
    TimedDrawStore m_timedStore;  // every store call goes through it
    DrawStore& m_store;
    DrawKeeper m_keeper;
    const platform::TimeSource& m_time;
    ServiceConfig m_config;
    CallKeyTable m_keys;
    HeldDraws m_held;
    mutable std::mutex m_storeMutex;
    std::string m_storeError;  // of the last catch-up; under m_storeMutex
};

}  // namespace quorsa::drawservice
