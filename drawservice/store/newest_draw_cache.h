#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "drawservice/store/draw_store.h"

// The newest stored draw kept in memory, so that a call needs no full read
// of the store. It is read again when the store's change mark moves and,
// where other instances write unseen (a shared database), once it is older
// than `maxAge`. A draw older than one already handed out is never handed
// out again.
namespace quorsa::drawservice {

struct NewestDraw {
    StoredDraw draw;
    std::string text;  // what `describe` made of the draw, made once per draw
};

class NewestDrawCache {
public:
    using Describe = std::function<std::string(const StoredDraw&)>;

    NewestDrawCache(DrawStore& store, Describe describe,
                    std::chrono::milliseconds maxAge = std::chrono::seconds(1))
        : m_store(store), m_describe(std::move(describe)), m_maxAge(maxAge) {}

    // `out` is null when no draw is stored; false and `error` when the store
    // cannot be read.
    bool newest(std::shared_ptr<const NewestDraw>& out, std::string& error);

private:
    using Clock = std::chrono::steady_clock;

    bool stillGood(const ChangeMark& mark, Clock::time_point now) const;

    DrawStore& m_store;
    Describe m_describe;
    std::chrono::milliseconds m_maxAge;
    std::mutex m_mutex;
    bool m_read = false;
    ChangeMark m_mark;
    Clock::time_point m_markedAt;
    std::shared_ptr<const NewestDraw> m_newest;
};

}  // namespace quorsa::drawservice
