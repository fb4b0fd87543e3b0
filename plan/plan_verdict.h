#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plan/hit_statistics.h"
#include "plan/plan_book.h"
#include "plan/plan_tally.h"

namespace quorsa::plan {

// Chance that `prediction` hits one draw: the predictor's own check over the
// 216 equally likely throws of three dice, each handed to the check in the
// order thrown, or in ascending order when `ascending` (as the draw service
// reports every draw). The order matters to the kinds that read a position
// or neighbouring dice: 百位 of an ascending draw is its smallest die.
double periodHitChance(Predictor& predictor, const std::string& prediction,
                       bool ascending = false);

// Whether a number text such as "2,3,5" holds its dice in ascending order;
// true for a text that holds no three numbers, which tells nothing.
bool isAscendingDraw(const std::string& numbers);

// How a plan's settled lines compare with guessing.
struct PlanVerdict {
    std::int64_t lines = 0;  // settled lines
    std::int64_t hits = 0;
    std::int64_t misses = 0;
    double hitRate = 0;
    double chanceRate = 0;  // mean of the lines' chances
    RateInterval wilson{0, 1};
    double pValue = 1;
    std::int64_t longestMissRun = 0;
    double longestMissRunChance = 1;
    std::string sentence;
    std::vector<SettledLine> settled;  // oldest first
};

// A line covering k periods had chance 1 - (1 - p)^k, p its prediction's
// chance per draw, the draws taken as ascending while every line's checked
// draw is. k comes from the line's period labels, never from how many
// draws it saw: a line that hit early would otherwise look like a long shot.
// The hit count is tested against exactly those chances, the binomial
// distribution whenever they are equal.
PlanVerdict judgePlan(const PlanEntry& entry, std::int32_t periodsPerDay = 82);

// Periods from `first` to `last`, labels such as "081" and "002" that wrap
// after periodsPerDay; at least 1.
std::int32_t periodSpan(const std::string& first, const std::string& last,
                        std::int32_t periodsPerDay);

}  // namespace quorsa::plan
