#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorsa::plan {

// The normal quantile of a two-sided 95 % interval.
inline constexpr double kZ95 = 1.959963984540054;

struct RateInterval {
    double low = 0;
    double high = 0;
};

// Wilson score interval of hits/n; [0, 1] when n is 0.
RateInterval wilsonInterval(std::int64_t hits, std::int64_t n, double z = kZ95);

// Probability of each hit count 0..n when line i hits with chances[i]: the
// binomial distribution when all chances are equal.
std::vector<double> hitCountDistribution(const std::vector<double>& chances);

// Two-sided exact test: the total probability of every hit count no more
// likely than the observed one (relative tolerance 1e-7). 1 when `observed`
// lies outside the distribution's counts and there is nothing to test.
double exactTwoSidedP(std::int64_t observed, const std::vector<double>& distribution);
double binomialTwoSidedP(std::int64_t hits, std::int64_t n, double chance);

// Longest run of `true` in `flags`.
std::int64_t longestRun(const std::vector<bool>& flags);

// Chance that line after line, each true with probabilities[i], gives a run
// of at least `length` trues somewhere. 1 for a length of 0 or below.
double runAtLeastChance(std::int64_t length, const std::vector<double>& probabilities);
double runAtLeastChance(std::int64_t length, std::int64_t n, double probability);

// Holm's step-down adjustment of p-values tested together, in the order
// given: the k-th smallest is multiplied by (m - k + 1), no adjusted value is
// below one of a smaller p-value, and none exceeds 1. Equal p-values get
// equal adjusted values.
std::vector<double> holmAdjust(const std::vector<double>& pValues);

// One line of plain Chinese on whether the hit rate differs from chance at
// the 5 % level, with the p-value.
std::string verdictSentence(std::int64_t lines, double hitRate, double chanceRate, double pValue);

// "0.41", "0.012", "0.0499", "< 0.001": how the verdict writes a p-value.
std::string formatPValue(double pValue);

}  // namespace quorsa::plan
