#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drawservice/store/draw_store.h"

// The newest stored draws kept in memory, so that no request waits on the
// store: the ticker refreshes them, requests only read them. They are read
// again when the store's change mark moves and, where other instances write
// unseen (a shared database), once they are older than `maxAge`. A newest
// draw older than one already held is never taken.
namespace quorsa::drawservice {

struct HeldSnapshot {
    std::vector<StoredDraw> draws;  // newest first, at most the capacity
    std::string newestText;         // what `describe` made of draws.front(), once per read
};

class HeldDraws {
public:
    using Describe = std::function<std::string(const StoredDraw&)>;
    using Clock = std::chrono::steady_clock;

    HeldDraws(Describe describe, std::size_t capacity,
              std::chrono::milliseconds maxAge = std::chrono::seconds(1))
        : m_describe(std::move(describe)), m_capacity(capacity), m_maxAge(maxAge) {}

    // Reads the store when it may have changed; false and `error` when that
    // read failed (what is held stays). Never call it on a request's path.
    bool refresh(DrawStore& store, std::string& error);

    // Null until a read succeeded; afterwards what the last good read held
    // (no draws when the store held none).
    std::shared_ptr<const HeldSnapshot> snapshot() const;

private:
    bool stillGood(const ChangeMark& mark, Clock::time_point now) const;

    Describe m_describe;
    std::size_t m_capacity;
    std::chrono::milliseconds m_maxAge;
    mutable std::mutex m_mutex;
    bool m_read = false;
    ChangeMark m_mark;
    Clock::time_point m_markedAt;
    std::shared_ptr<const HeldSnapshot> m_held;
};

}  // namespace quorsa::drawservice
