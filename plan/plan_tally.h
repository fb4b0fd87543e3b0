#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plan/plan_book.h"

namespace quorsa::plan {

// One settled line: whether it hit, and the chance it had by luck alone.
struct SettledLine {
    bool hit = false;
    double chance = 0;
};

// The run the newest settled lines make: 连中 N (hits) or 连挂 N (misses).
struct Streak {
    bool hits = false;
    std::int64_t length = 0;  // 0 before any line settled
};

// A plan's figures, taken line by line as its lines settle, so a new draw
// costs one step per plan and never a pass over the old lines. The hit count
// is tested against each line's own chance exactly as judgePlan does: the
// figures of both agree to the last bit.
class PlanTally {
public:
    PlanTally() = default;
    PlanTally(const PlanTally& other);
    PlanTally& operator=(const PlanTally& other);
    PlanTally(PlanTally&&) noexcept = default;
    PlanTally& operator=(PlanTally&&) noexcept = default;
    ~PlanTally() = default;

    // Takes the lines of `entry` settled since the last call. Lines are
    // appended and settled once; the open newest line is waited for, an open
    // line before it never settles and counts for nothing. After the entry
    // was built again, clear() first. Chances take the draws as ascending,
    // the form the draw service reports, until a settled line's draw is not:
    // then every line is taken again with the draws as thrown.
    void update(const PlanEntry& entry, std::int32_t periodsPerDay = 82);
    void clear();

    std::int64_t lines() const { return static_cast<std::int64_t>(m_settled.size()); }
    std::int64_t hits() const { return m_hits; }
    std::int64_t misses() const { return lines() - m_hits; }
    double hitRate() const;
    // Mean of the lines' chances; 0 without lines.
    double chanceRate() const;
    // Two-sided exact test of the hit count; 1 without lines.
    double pValue() const;
    Streak current() const { return m_current; }
    std::int64_t longestHits() const { return m_longestHits; }
    std::int64_t longestMisses() const { return m_longestMisses; }
    // Oldest first; each miss chance is the line's own, not 1 - chance.
    const std::vector<SettledLine>& settled() const { return m_settled; }
    const std::vector<double>& missChances() const { return m_missChances; }
    // The newest `n` settled lines as 中 and 挂, oldest first.
    std::string recentMarks(std::size_t n) const;
    // Probability of each hit count 0..lines() by chance alone.
    const std::vector<double>& distribution() const { return m_pmf; }
    // Whether the chances took the draws as ascending.
    bool ascendingDraws() const { return m_ascending; }

private:
    void take(const PlanLine& line, std::int32_t periodsPerDay);

    void restart();

    std::unique_ptr<Predictor> m_predictor;  // a clone, for the chances
    bool m_ascending = true;
    std::size_t m_taken = 0;                 // lines of the entry looked at
    std::vector<SettledLine> m_settled;
    std::vector<double> m_missChances;
    std::vector<double> m_pmf{1.0};
    double m_chanceSum = 0;
    std::int64_t m_hits = 0;
    Streak m_current;
    std::int64_t m_longestHits = 0;
    std::int64_t m_longestMisses = 0;
    std::map<std::string, double> m_chanceOf;  // per-draw chance of each prediction
};

}  // namespace quorsa::plan
