#include "drawservice/store/held_draws.h"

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

bool HeldDraws::stillGood(const ChangeMark& mark, Clock::time_point now) const {
    if (!m_read || mark.scope == ChangeMark::Scope::None || mark.scope != m_mark.scope ||
        mark.value != m_mark.value) {
        return false;
    }
    return mark.scope == ChangeMark::Scope::AllWrites || now - m_markedAt < m_maxAge;
}

bool HeldDraws::refresh(DrawStore& store, std::string& error) {
    // Marked before the read: a write after the mark moves it, so the next
    // refresh reads again even when this read missed the write.
    const ChangeMark mark = store.changeMark();
    const Clock::time_point markedAt = Clock::now();
    {
        std::lock_guard lock(m_mutex);
        if (stillGood(mark, markedAt)) {
            return true;
        }
    }
    std::vector<StoredDraw> rows;
    if (!store.recent(static_cast<int>(m_capacity), rows, error)) {
        return false;
    }
    auto read = std::make_shared<HeldSnapshot>();
    if (!rows.empty()) {
        read->newestText = m_describe(rows.front());
    }
    read->draws = std::move(rows);
    std::lock_guard lock(m_mutex);
    const bool older = m_held && !m_held->draws.empty() &&
                       (read->draws.empty() ||
                        olderThan(read->draws.front(), m_held->draws.front()));
    if (!older) {
        m_held = std::move(read);
    }
    m_read = true;
    m_mark = mark;
    m_markedAt = markedAt;
    return true;
}

std::shared_ptr<const HeldSnapshot> HeldDraws::snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_held;
}

}  // namespace quorsa::drawservice
