#pragma once

#include <cstdint>
#include <string>

#include "draws/draw_record.h"
#include "platform/time_source.h"
#include "service/service_client.h"

namespace quorsa::draws {

// Knows the latest accepted draw, counts down to the next one and asks the
// service for it once it is due, at most once in six seconds.
class DrawClock {
public:
    DrawClock(service::ServiceClient& client, const platform::TimeSource& time)
        : m_client(&client), m_time(&time) {}

    // True when a new draw was fetched and accepted; `out` then holds it and
    // is untouched otherwise.
    bool tryFetchNewDraw(DrawPair& out);
    // Ends the fetch under way at once, as a failed attempt (asked again six
    // seconds later): it only asks whether the next draw is out, and the user
    // is waiting. Called from an event handled during the fetch's wait.
    void cutFetch();
    // "mm：ss" until the next draw, "" once it is due.
    std::string countdownText() const;
    static std::string formatCountdown(std::int32_t seconds);
    // The countdown text can change only when the time's whole second turns:
    // milliseconds until then, 1 to 1000.
    std::int32_t millisToNextSecond() const;
    // One newest-draw call mapped into `out`; `out` untouched on failure and
    // when the newest draw is no possible draw.
    bool fetchNewest(DrawPair& out);

    // The longest wait for a next draw the game has (the night is shorter):
    // an announced time further away counts as unknown.
    static constexpr std::int64_t kMaxWaitSeconds = 24 * 3600;
    // Whole seconds the service has left the fetches unanswered: since the
    // start of the first attempt that got no answer (none at all, or none
    // that could be read) and every one after it. 0 once an attempt is
    // answered, be it with a new draw or with "not published yet".
    std::int64_t outageSeconds() const;
    // Where the fetches go: the draw address the service's init answer gave.
    std::string serviceUrl() const { return m_client->initRecord().drawurl; }

    const DrawPair& pair() const { return m_pair; }
    // Unix seconds of the announced next draw; 0 while unknown.
    std::int64_t nextDrawTime() const { return m_nextDrawTime; }
    bool fetchBusy() const { return m_fetchBusy; }
    const platform::TimeSource& time() const { return *m_time; }

private:
    service::ServiceClient* m_client;
    const platform::TimeSource* m_time;
    DrawPair m_pair;
    std::int64_t m_nextDrawTime = 0;
    bool m_fetchBusy = false;
    bool m_fetchCut = false;
    std::int64_t m_lastFetchAttempt = 0;
    std::int64_t m_unansweredSince = 0;
};

}  // namespace quorsa::draws
