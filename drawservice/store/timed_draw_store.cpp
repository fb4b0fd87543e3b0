/*
 * Wraps another DrawStore so that each forwarded call is timed and reported to ServiceMetrics
 * together with whether it succeeded. The wrapped store's results and errors pass through
 * unchanged. Successful writes also report how many draws were added.
 */
#include "drawservice/store/timed_draw_store.h"

#include <algorithm>
#include <chrono>

namespace quorsa::drawservice {
namespace {

// Reports the time from its making to done().
class Stopwatch {
public:
    explicit Stopwatch(ServiceMetrics& metrics) : m_metrics(metrics) {}
    void done(bool ok) {
        // duration_cast truncates toward zero, so a call of 2.7 µs is reported as 2 µs.
        m_metrics.storeCall(std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - m_start),
                            ok);
    }

private:
    ServiceMetrics& m_metrics;
    // Set when the Stopwatch is built, so each method builds it just before forwarding.
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace

bool TimedDrawStore::state(StoreState& out, std::string& error) {
    Stopwatch watch(m_metrics);
    const bool ok = m_store.state(out, error);
    watch.done(ok);
    return ok;
}

bool TimedDrawStore::setUp(DrawsKind kind, DrawsKind& recorded, std::string& error) {
    Stopwatch watch(m_metrics);
    const bool ok = m_store.setUp(kind, recorded, error);
    watch.done(ok);
    return ok;
}

bool TimedDrawStore::recent(int count, std::vector<StoredDraw>& out, std::string& error) {
    Stopwatch watch(m_metrics);
    const bool ok = m_store.recent(count, out, error);
    watch.done(ok);
    return ok;
}

bool TimedDrawStore::addDrawn(const std::vector<StoredDraw>& draws, std::size_t& added,
                              std::string& error) {
    Stopwatch watch(m_metrics);
    const bool ok = m_store.addDrawn(draws, added, error);
    watch.done(ok);
    // Counts what the store reports in added, not draws.size(), and only when the call succeeded.
    if (ok) {
        m_metrics.drawsWritten(added);
    }
    return ok;
}

bool TimedDrawStore::addChecked(const std::vector<StoredDraw>& draws,
                                std::vector<CheckedAdd>& results, std::string& error) {
    Stopwatch watch(m_metrics);
    const bool ok = m_store.addChecked(draws, results, error);
    watch.done(ok);
    if (ok) {
        // Only results with outcome Added count as written.
        m_metrics.drawsWritten(static_cast<std::uint64_t>(
            std::count_if(results.begin(), results.end(), [](const CheckedAdd& r) {
                return r.outcome == CheckedAdd::Outcome::Added;
            })));
    }
    return ok;
}

std::int64_t TimedDrawStore::count() {
    Stopwatch watch(m_metrics);
    const std::int64_t n = m_store.count();
    // count signals failure with a negative number, so success is n >= 0.
    watch.done(n >= 0);
    return n;
}

// Cheap by design and asked for on every read: not timed.
ChangeMark TimedDrawStore::changeMark() {
    return m_store.changeMark();
}

bool TimedDrawStore::holdLead(std::string& error) {
    Stopwatch watch(m_metrics);
    const bool lead = m_store.holdLead(error);
    // The returned value says whether the lead is held, not whether the call worked. False with an
    // empty error is a normal answer, and only a non-empty error is reported as a failure.
    watch.done(error.empty());
    return lead;
}

void TimedDrawStore::releaseLead() {
    Stopwatch watch(m_metrics);
    m_store.releaseLead();
    // releaseLead reports no outcome, so every call is recorded as successful.
    watch.done(true);
}

}  // namespace quorsa::drawservice
