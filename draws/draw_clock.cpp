#include "draws/draw_clock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "draws/draw_validation.h"
#include "draws/lottery_time.h"
#include "plan/issue_number.h"
#include "platform/text.h"

namespace quorsa::draws {
namespace {

std::string twoDigits(std::int64_t value) {
    std::string text = std::to_string(value);
    return value >= 0 && value < 10 ? "0" + text : text;
}

// The period of the issue the page names, its line break or blanks set
// aside; "" when it names no issue of the game, as when no page came.
std::string issueSeqOf(std::string_view page) {
    const std::size_t end = page.find_last_not_of(" \t\r\n\v\f");
    page = end == std::string_view::npos ? std::string_view() : page.substr(0, end + 1);
    return isGameIssue(page) ? std::string(page.substr(page.size() - 3)) : std::string();
}

// Clears the busy flag on every way out of a fetch.
class BusyScope {
public:
    explicit BusyScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_flag;
};

}  // namespace

bool DrawClock::tryFetchNewDraw(DrawPair& out) {
    if (m_fetchBusy) {
        return false;
    }
    const std::int64_t now = unixNow(*m_time, false);
    if (static_cast<double>(now) - (static_cast<double>(m_lastFetchAttempt) + 6.0) < -1e-7) {
        return false;
    }
    if (now < m_nextDrawTime) {
        return false;
    }
    m_lastFetchAttempt = now;
    if (m_unansweredSince == 0)
        m_unansweredSince = now;
    DrawPair fetched;
    bool ok = false;
    bool answered = false;
    {
        BusyScope busy(m_fetchBusy);
        const std::string issue = m_client->newestIssue();
        // An unchanged newest issue: not published yet.
        const bool unchanged = issueSeqOf(issue) == m_pair.current.issueSeq;
        ok = !unchanged && fetchNewest(fetched);
        answered = ok || (unchanged && !issue.empty());
    }
    if (m_fetchCut) {
        m_fetchCut = false;
        m_client->resume();
    }
    if (answered)
        m_unansweredSince = 0;
    // Spaced from the end of the attempt: a service that hangs until the
    // time-out is not asked again at once.
    m_lastFetchAttempt = unixNow(*m_time, false);
    // The draw held again, or one older than it, is no new draw.
    if (!ok || !plan::isNewerIssue(fetched.current.fullIssue(), m_pair.current.fullIssue())) {
        return false;
    }
    m_pair = fetched;
    out = std::move(fetched);
    // An unreadable time leaves the next draw unknown: the clock then asks
    // every six seconds, as it does before the first draw. So does a time
    // more than a day away, which no draw of the game is.
    const std::optional<std::int64_t> next = localToUnix(m_pair.next.drawTime, false);
    m_nextDrawTime = next && *next - unixNow(*m_time, false) <= kMaxWaitSeconds ? *next : 0;
    return true;
}

void DrawClock::cutFetch() {
    if (!m_fetchBusy || m_fetchCut)
        return;
    m_fetchCut = true;
    m_client->interrupt();
}

std::string DrawClock::countdownText() const {
    const double left =
        static_cast<double>(m_nextDrawTime) - static_cast<double>(unixNow(*m_time, false));
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    return formatCountdown(static_cast<std::int32_t>(std::trunc(std::clamp(left, kMin, kMax))));
}

std::int64_t DrawClock::outageSeconds() const {
    if (m_unansweredSince == 0)
        return 0;
    return std::max<std::int64_t>(0, unixNow(*m_time, false) - m_unansweredSince);
}

std::int32_t DrawClock::millisToNextSecond() const {
    const std::int64_t intoSecond = ((m_time->unixMillis() % 1000) + 1000) % 1000;
    return static_cast<std::int32_t>(1000 - intoSecond);
}

std::string DrawClock::formatCountdown(std::int32_t seconds) {
    if (seconds < 0) {
        return {};
    }
    const auto minutes = static_cast<std::int64_t>(std::trunc(seconds / 60.0));
    const auto rest = static_cast<std::int64_t>(std::trunc(std::fmod(seconds, 60.0)));
    return twoDigits(minutes) + "：" + twoDigits(rest);
}

bool DrawClock::fetchNewest(DrawPair& out) {
    std::vector<std::string> parts;
    if (!m_client->newestDraws(parts) || parts.size() != 8) {
        return false;
    }
    DrawRecord current{parts[0], parts[1], parts[2], parts[3], platform::leadingInt(parts[4])};
    if (!isPossibleDraw(current, unixNow(*m_time, false))) {
        return false;
    }
    out.current = std::move(current);
    out.next = DrawRecord{parts[5], parts[6], parts[7], "", 0};
    return true;
}

}  // namespace quorsa::draws
