#include "drawservice/store/newest_draw_cache.h"

#include <vector>

namespace quorsa::drawservice {
namespace {

// The store's own order of "newest": by draw time, then by issue.
bool olderThan(const StoredDraw& a, const StoredDraw& b) {
    if (a.drawUnix != b.drawUnix) {
        return a.drawUnix < b.drawUnix;
    }
    return a.issue() < b.issue();
}

}  // namespace

bool NewestDrawCache::stillGood(const ChangeMark& mark, Clock::time_point now) const {
    if (!m_read || mark.scope == ChangeMark::Scope::None || mark.scope != m_mark.scope ||
        mark.value != m_mark.value) {
        return false;
    }
    return mark.scope == ChangeMark::Scope::AllWrites || now - m_markedAt < m_maxAge;
}

bool NewestDrawCache::newest(std::shared_ptr<const NewestDraw>& out, std::string& error) {
    // Marked before the read: a write after the mark moves it, so the next
    // call reads again even when this read missed the write.
    const ChangeMark mark = m_store.changeMark();
    const Clock::time_point markedAt = Clock::now();
    {
        std::lock_guard lock(m_mutex);
        if (stillGood(mark, markedAt)) {
            out = m_newest;
            return true;
        }
    }
    std::vector<StoredDraw> rows;
    if (!m_store.recent(1, rows, error)) {
        return false;
    }
    std::shared_ptr<const NewestDraw> read;
    if (!rows.empty()) {
        std::string text = m_describe(rows.front());
        read = std::make_shared<const NewestDraw>(NewestDraw{std::move(rows.front()), std::move(text)});
    }
    std::lock_guard lock(m_mutex);
    if (read && (!m_newest || !olderThan(read->draw, m_newest->draw))) {
        m_newest = std::move(read);
    }
    m_read = true;
    m_mark = mark;
    m_markedAt = markedAt;
    out = m_newest;
    return true;
}

}  // namespace quorsa::drawservice
