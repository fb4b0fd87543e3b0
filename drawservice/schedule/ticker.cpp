/*
 * Runs the schedule's rounds. Each round asks the service to catch up with the store and logs only
 * when something changes: the leadership state (in simulate mode) and the store going into or out
 * of failure. `start` puts `run` on its own thread. `run` repeats rounds, sleeping toward the next
 * due slot but never less than 50 ms or more than 500 ms. `stop` raises `m_stopping` under the
 * mutex and wakes the sleeper, so a wait in progress ends early, and then joins the thread.
 */
#include "drawservice/schedule/ticker.h"

#include <algorithm>
#include <chrono>

namespace quorsa::drawservice {

Ticker::Ticker(DrawService& service, std::function<void(const std::string&)> log)
    : m_service(service), m_log(std::move(log)) {}

Ticker::~Ticker() {
    stop();
}

void Ticker::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void Ticker::start() {
    m_thread = std::thread([this] { run(); });
}

void Ticker::tick() {
    std::string error;
    const bool ok = m_service.catchUp(error);
    if (m_service.config().simulate) {
        const bool leading = m_service.leading();
        // The first round always logs, because `m_told` is false. After that a line appears only
        // when `leading()` differs from the value last logged.
        if (!m_told || leading != m_leading) {
            m_leading = leading;
            m_told = true;
            m_log(leading ? "this instance keeps the schedule"
                          : "another instance keeps the schedule");
        }
    }
    // A failure logs only when its text differs from the last logged error, so a store failing the
    // same way every round logs once. Clearing `m_failing` on success is what makes the recovery
    // line appear only once.
    if (!ok && error != m_failing) {
        m_log("the store failed: " + error + " (answering from the draws held)");
    } else if (ok && !m_failing.empty()) {
        m_log("the store answers again");
    }
    m_failing = ok ? std::string() : error;
}

void Ticker::run() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // The mutex is released for the round, so `stop` can raise the flag while a slow round is
        // still under way.
        lock.unlock();
        tick();
        using namespace std::chrono;
        // This is `nextDue` in whole seconds minus now in milliseconds. A slot 120 ms ahead waits
        // 120 ms. A slot already past gives a negative value, which the clamp raises to 50 ms.
        const auto dueIn = seconds(m_service.nextDue()) -
                           duration_cast<milliseconds>(system_clock::now().time_since_epoch());
        // Twice a second at least: a lease renewed that often outlives a
        // round or two held up on a busy machine, yet runs out soon after
        // its holder stops.
        const auto wait = std::clamp<milliseconds>(duration_cast<milliseconds>(dueIn),
                                                   milliseconds(50), milliseconds(500));
        lock.lock();
        // The predicate tests `m_stopping` under the lock, so a `stop` that lands between the
        // round and this wait is not missed.
        m_wake.wait_for(lock, wait, [this] { return m_stopping; });
    }
}

}  // namespace quorsa::drawservice
