#include "plan/hit_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace quorsa::plan {

RateInterval wilsonInterval(std::int64_t hits, std::int64_t n, double z) {
    if (n <= 0 || hits < 0 || hits > n)
        return {0.0, 1.0};
    const double nn = static_cast<double>(n);
    const double p = static_cast<double>(hits) / nn;
    const double z2 = z * z;
    const double centre = (p + z2 / (2 * nn)) / (1 + z2 / nn);
    const double half = z / (1 + z2 / nn) * std::sqrt(p * (1 - p) / nn + z2 / (4 * nn * nn));
    // The bounds at 0 and n are exact; rounding must not move them off.
    return {hits == 0 ? 0.0 : std::max(0.0, centre - half),
            hits == n ? 1.0 : std::min(1.0, centre + half)};
}

std::vector<double> hitCountDistribution(const std::vector<double>& chances) {
    // One line at a time: only sums of non-negative terms, so no cancellation.
    std::vector<double> pmf(chances.size() + 1, 0.0);
    pmf[0] = 1.0;
    std::size_t lines = 0;
    for (const double raw : chances) {
        const double p = std::clamp(raw, 0.0, 1.0);
        ++lines;
        for (std::size_t k = lines; k >= 1; --k)
            pmf[k] = pmf[k] * (1 - p) + pmf[k - 1] * p;
        pmf[0] *= 1 - p;
    }
    return pmf;
}

double exactTwoSidedP(std::int64_t observed, const std::vector<double>& distribution) {
    if (observed < 0 || static_cast<std::size_t>(observed) >= distribution.size())
        return 1.0;
    const double limit = distribution[static_cast<std::size_t>(observed)] * (1 + 1e-7);
    double p = 0;
    for (const double d : distribution) {
        if (d <= limit)
            p += d;
    }
    return std::min(1.0, p);
}

double binomialTwoSidedP(std::int64_t hits, std::int64_t n, double chance) {
    if (n < 0)
        return 1.0;
    return exactTwoSidedP(hits,
                          hitCountDistribution(std::vector<double>(static_cast<std::size_t>(n), chance)));
}

std::int64_t longestRun(const std::vector<bool>& flags) {
    std::int64_t best = 0;
    std::int64_t run = 0;
    for (const bool flag : flags) {
        run = flag ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

double runAtLeastChance(std::int64_t length, const std::vector<double>& probabilities) {
    if (length <= 0)
        return 1.0;
    if (static_cast<std::size_t>(length) > probabilities.size())
        return 0.0;
    // state[r]: no run of `length` yet and the current run is r long.
    const auto width = static_cast<std::size_t>(length);
    std::vector<double> state(width, 0.0);
    std::vector<double> next(width, 0.0);
    state[0] = 1.0;
    double reached = 0;
    for (const double raw : probabilities) {
        const double p = std::clamp(raw, 0.0, 1.0);
        std::fill(next.begin(), next.end(), 0.0);
        for (std::size_t r = 0; r < width; ++r) {
            next[0] += state[r] * (1 - p);
            if (r + 1 < width)
                next[r + 1] += state[r] * p;
            else
                reached += state[r] * p;
        }
        state.swap(next);
    }
    return std::clamp(reached, 0.0, 1.0);
}

double runAtLeastChance(std::int64_t length, std::int64_t n, double probability) {
    return runAtLeastChance(length,
                            std::vector<double>(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)),
                                                probability));
}

std::vector<double> holmAdjust(const std::vector<double>& pValues) {
    const std::size_t m = pValues.size();
    // Outside [0, 1] (or no number at all) can only be a fault: read as the
    // nearest bound, and as 1 for no number, so the ordering stays sound.
    std::vector<double> p(m);
    for (std::size_t i = 0; i < m; ++i)
        p[i] = std::isnan(pValues[i]) ? 1.0 : std::clamp(pValues[i], 0.0, 1.0);
    std::vector<std::size_t> order(m);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so of equal p-values the earlier takes the larger factor; the
    // running maximum then gives every one of them that value.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
    std::vector<double> adjusted(m, 1.0);
    double running = 0;
    for (std::size_t k = 0; k < m; ++k) {
        running = std::max(running, std::min(1.0, static_cast<double>(m - k) * p[order[k]]));
        adjusted[order[k]] = running;
    }
    return adjusted;
}

std::string formatPValue(double pValue) {
    char text[32];
    if (pValue < 0.001)
        return "< 0.001";
    // Three significant digits below 0.1, so a value just under 0.05 never
    // reads as 0.05.
    std::snprintf(text, sizeof text, pValue < 0.1 ? "%.3g" : "%.2f", pValue);
    return text;
}

std::string verdictSentence(std::int64_t lines, double hitRate, double chanceRate, double pValue) {
    if (lines <= 0)
        return "还没有结算的计划行，无法判断命中率";
    const std::string p = pValue < 0.001 ? "（p " + formatPValue(pValue) + "）"
                                         : "（p = " + formatPValue(pValue) + "）";
    if (pValue >= 0.05)
        return "命中率与随机猜测没有显著差异" + p;
    return (hitRate > chanceRate ? "命中率显著高于随机猜测" : "命中率显著低于随机猜测") + p;
}

}  // namespace quorsa::plan
