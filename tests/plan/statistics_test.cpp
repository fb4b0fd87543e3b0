// Reference values come from tests/plan/data/statistics_references.py
// (Debian's python3-scipy: binomtest, Wilson bounds as roots of the score
// statistic, run chances by a recurrence in exact fractions, and the hit
// counts of each check over the 216 dice outcomes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "plan/hit_statistics.h"
#include "plan/plan_engine.h"
#include "plan/plan_verdict.h"
#include "platform/messages.h"

namespace quorsa::plan {
namespace {

void expectRelativelyNear(double actual, double expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual, expected, std::max(1e-300, std::fabs(expected) * tolerance));
}

TEST(HitStatistics, BinomialTwoSidedPMatchesScipy) {
    struct Case {
        std::int64_t hits, n;
        double chance, p;
    };
    const Case cases[] = {
        {41, 100, 0.5, 0.08862608011406767},
        {60, 100, 0.5, 0.05688793364098088},
        {50, 100, 0.5, 1.0},
        {0, 10, 0.5, 0.001953125},
        {10, 10, 0.5, 0.001953125},
        {3, 20, 1.0 / 6, 1.0},  // the mode: every count is as likely or less
        {9, 20, 1.0 / 6, 0.002841615664239937},
        {30, 200, 91.0 / 216, 1.640149604602718e-16},
        {520, 1000, 0.875, 3.2994236860322576e-165},
        {1, 1, 0.3, 0.3},
        {475, 1000, 0.5, 0.12121426581103763},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hits) + "/" + std::to_string(c.n));
        expectRelativelyNear(binomialTwoSidedP(c.hits, c.n, c.chance), c.p, 1e-7);
    }
    EXPECT_EQ(binomialTwoSidedP(11, 10, 0.5), 1.0) << "a count the lines cannot give";
    EXPECT_EQ(binomialTwoSidedP(0, 0, 0.5), 1.0) << "no lines, nothing to test";
}

TEST(HitStatistics, MixedChancesAreTheProductDistribution) {
    // Two lines with chances 1/2 and 1/4: P(0) = 3/8, P(1) = 1/2, P(2) = 1/8.
    const auto pmf = hitCountDistribution({0.5, 0.25});
    ASSERT_EQ(pmf.size(), 3u);
    EXPECT_DOUBLE_EQ(pmf[0], 0.375);
    EXPECT_DOUBLE_EQ(pmf[1], 0.5);
    EXPECT_DOUBLE_EQ(pmf[2], 0.125);
    EXPECT_DOUBLE_EQ(exactTwoSidedP(2, pmf), 0.125);
    EXPECT_DOUBLE_EQ(exactTwoSidedP(0, pmf), 0.5);
}

TEST(HitStatistics, WilsonIntervalMatchesScoreRoots) {
    struct Case {
        std::int64_t hits, n;
        double low, high;
    };
    const Case cases[] = {
        {41, 100, 0.31867313021136523, 0.5079856994658921},
        {0, 10, 0.0, 0.2775327998628892},
        {10, 10, 0.7224672001371107, 1.0},
        {1, 3, 0.061491944720396235, 0.7923403991979523},
        {520, 1000, 0.4890177246575191, 0.5508292050030588},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hits) + "/" + std::to_string(c.n));
        const RateInterval w = wilsonInterval(c.hits, c.n);
        EXPECT_NEAR(w.low, c.low, 1e-9);
        EXPECT_NEAR(w.high, c.high, 1e-9);
    }
    EXPECT_EQ(wilsonInterval(0, 7).low, 0.0) << "exactly, so a rate of 0 lies inside";
    EXPECT_EQ(wilsonInterval(7, 7).high, 1.0);
    const RateInterval none = wilsonInterval(0, 0);
    EXPECT_EQ(none.low, 0.0);
    EXPECT_EQ(none.high, 1.0);
}

TEST(HitStatistics, RunChanceMatchesExactRecurrence) {
    struct Case {
        std::int64_t length, n;
        double q, chance;
    };
    const Case cases[] = {
        {7, 100, 0.5, 0.3175203874966058},   {3, 10, 0.5, 0.5078125},
        {12, 500, 0.5, 0.05814578740160861}, {2, 30, 125.0 / 216, 0.9998006740740267},
        {1, 5, 0.25, 0.7626953125},          {5, 5, 0.5, 0.03125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " in " + std::to_string(c.n));
        expectRelativelyNear(runAtLeastChance(c.length, c.n, c.q), c.chance, 1e-12);
    }
    EXPECT_NEAR(runAtLeastChance(2, {0.5, 1.0 / 3, 0.75, 0.4, 5.0 / 6, 1.0 / 6}),
                0.6201388888888889, 1e-12);
    EXPECT_EQ(runAtLeastChance(0, 10, 0.5), 1.0);
    EXPECT_EQ(runAtLeastChance(6, 5, 0.9), 0.0) << "longer than the lines";
}

TEST(HitStatistics, LongestRunAndVerdict) {
    EXPECT_EQ(longestRun({}), 0);
    EXPECT_EQ(longestRun({true, true, false, true, true, true, false}), 3);
    EXPECT_EQ(longestRun({false, false}), 0);

    struct Case {
        std::int64_t lines;
        double rate, chance, p;
        const char* sentence;
    };
    const Case cases[] = {
        {100, 0.45, 0.5, 0.41, "命中率与随机猜测没有显著差异（p = 0.41）"},
        {100, 0.62, 0.5, 0.012, "命中率显著高于随机猜测（p = 0.012）"},
        {1000, 0.2, 0.5, 1e-40, "命中率显著低于随机猜测（p < 0.001）"},
        {100, 0.6, 0.5, 0.05, "命中率与随机猜测没有显著差异（p = 0.05）"},
        {100, 0.6, 0.5, 0.04994, "命中率显著高于随机猜测（p = 0.0499）"},
        {0, 0, 0.5, 1, "还没有结算的计划行，无法判断命中率"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdictSentence(c.lines, c.rate, c.chance, c.p), c.sentence);
}

// Holm's rule read straight off its definition: a p-value's adjusted value
// is the largest (m - r + 1) p over every p-value no larger than it, r being
// that p-value's first rank among the sorted values, capped at 1.
std::vector<double> holmByDefinition(const std::vector<double>& p) {
    const std::size_t m = p.size();
    std::vector<double> adjusted(m);
    for (std::size_t i = 0; i < m; ++i) {
        double best = 0;
        for (std::size_t j = 0; j < m; ++j) {
            if (p[j] > p[i])
                continue;
            std::size_t smaller = 0;
            for (std::size_t k = 0; k < m; ++k)
                smaller += p[k] < p[j] ? 1 : 0;
            best = std::max(best, static_cast<double>(m - smaller) * p[j]);
        }
        adjusted[i] = std::min(1.0, best);
    }
    return adjusted;
}

TEST(HitStatistics, HolmStepsDownKeepsOrderAndCapsAtOne) {
    struct Case {
        const char* name;
        std::vector<double> p, adjusted;
    };
    const Case cases[] = {
        {"no plans", {}, {}},
        {"one plan is left as it is", {0.03}, {0.03}},
        // Sorted 0.005, 0.01, 0.03, 0.04 times 4, 3, 2, 1: 0.02, 0.03, 0.06,
        // 0.04; the last may not fall below 0.06.
        {"monotone", {0.01, 0.04, 0.03, 0.005}, {0.03, 0.06, 0.06, 0.02}},
        {"capped at 1", {0.6, 0.7, 0.01}, {1.0, 1.0, 0.03}},
        {"ties share the larger factor", {0.02, 0.01, 0.02, 0.5}, {0.06, 0.04, 0.06, 0.5}},
        {"all equal", {0.2, 0.2, 0.2, 0.2}, {0.8, 0.8, 0.8, 0.8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> adjusted = holmAdjust(c.p);
        ASSERT_EQ(adjusted.size(), c.adjusted.size());
        for (std::size_t i = 0; i < adjusted.size(); ++i)
            EXPECT_NEAR(adjusted[i], c.adjusted[i], 1e-15) << i;
    }

    // Many small sets drawn from a few values, so ties are common.
    std::uint32_t state = 7;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fffu;
    };
    const double values[] = {0.0, 0.001, 0.004, 0.01, 0.0125, 0.02, 0.05, 0.2, 0.5, 1.0};
    for (int round = 0; round < 300; ++round) {
        std::vector<double> p(next() % 9 + 1);
        for (double& v : p)
            v = values[next() % 10];
        EXPECT_EQ(holmAdjust(p), holmByDefinition(p)) << "round " << round;
    }
}

class PredictorChance : public ::testing::Test {
protected:
    platform::RecordingMessages messages;
    PlanEngine engine{messages};
};

TEST_F(PredictorChance, EveryKindCountsItsOwnCheckOverTheOutcomes) {
    struct Case {
        const char* kind;
        const char* prediction;
        int hitsOf216;
    };
    const Case cases[] = {
        {"和值单双", "单", 108},        {"和值大小", "大", 108},
        {"个位定2码", "01 03", 72},     {"一同号复选", "4", 91},
        {"二同号复选", "33", 11},       {"三同号复选", "555", 1},
        {"二不同号", "1,3,4,6", 132},   {"三不同号", "1,2,3,4", 24},
        {"独胆定1码", "03", 91},        {"独胆定2码", "02,05", 152},
        {"独胆定2码", "04,04", 91},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.prediction);
        const auto predictor = engine.recognisers().recognise(c.kind, c.kind);
        ASSERT_NE(predictor, nullptr);
        EXPECT_DOUBLE_EQ(periodHitChance(*predictor, c.prediction), c.hitsOf216 / 216.0);
    }
}

TEST_F(PredictorChance, AscendingDrawsChangeTheChanceOfKindsThatReadPositions) {
    // The draw service reports every draw with its dice in ascending order:
    // 百位 is then the smallest die, 个位 the largest, and equal dice stand
    // side by side. Counted by hand over the 216 throws.
    struct Case {
        const char* kind;
        const char* prediction;
        int asThrown, ascending;
    };
    const Case cases[] = {
        // P(max in {1, 3}) = (1 + 19) / 216; P(min in {1, 3}) = (91 + 37) / 216.
        {"个位定2码", "01 03", 72, 20},
        {"百位定2码", "01 03", 72, 128},
        // Two 3s anywhere sit together once sorted: 3 x 5 + 1.
        {"二同号复选", "33", 11, 16},
        // Sums and memberships know no order.
        {"和值单双", "单", 108, 108},
        {"独胆定1码", "03", 91, 91},
        {"二不同号", "1,3,4,6", 132, 132},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto predictor = engine.recognisers().recognise(c.kind, c.kind);
        ASSERT_NE(predictor, nullptr);
        EXPECT_DOUBLE_EQ(periodHitChance(*predictor, c.prediction, false), c.asThrown / 216.0);
        EXPECT_DOUBLE_EQ(periodHitChance(*predictor, c.prediction, true), c.ascending / 216.0);
    }
    EXPECT_TRUE(isAscendingDraw("1,1,4"));
    EXPECT_FALSE(isAscendingDraw("2,1,4"));
    EXPECT_TRUE(isAscendingDraw("")) << "no draw tells nothing";
}

TEST_F(PredictorChance, ALineDrawnAsThrownTakesEveryChanceAgain) {
    PlanEntry entry;
    entry.predictor = engine.recognisers().recognise("个位定2码", "个位定2码");
    const auto line = [](std::int32_t status, const char* numbers) {
        PlanLine l;
        l.prediction = "01 03";
        l.firstPeriod = l.lastPeriod = "010";
        l.checkedNumbers = numbers;
        l.status = status;
        return l;
    };
    entry.lines = {line(Hit, "1,2,3"), line(Miss, "2,4,5"), line(Pending, "")};
    PlanTally tally;
    tally.update(entry);
    EXPECT_TRUE(tally.ascendingDraws());
    EXPECT_DOUBLE_EQ(tally.chanceRate(), 20.0 / 216);

    entry.lines.back() = line(Miss, "5,2,4");
    entry.lines.push_back(line(Pending, ""));
    tally.update(entry);
    EXPECT_FALSE(tally.ascendingDraws());
    ASSERT_EQ(tally.lines(), 3);
    const std::vector<double> chances(3, 72.0 / 216);
    EXPECT_DOUBLE_EQ(tally.chanceRate(), 72.0 / 216);
    EXPECT_EQ(tally.pValue(), exactTwoSidedP(1, hitCountDistribution(chances)));
    EXPECT_EQ(judgePlan(entry).pValue, tally.pValue());
}

TEST_F(PredictorChance, VerdictGivesEachSettledLineTheChanceOfItsPeriods) {
    PlanEntry entry;
    entry.predictor = engine.recognisers().recognise("和值单双", "和值单双");
    const auto line = [](std::int32_t status, const char* first, const char* last) {
        PlanLine l;
        l.prediction = "单";
        l.status = status;
        l.firstPeriod = first;
        l.lastPeriod = last;
        return l;
    };
    // Three-period lines whatever draw settled them (a hit on the first draw
    // had the same odds beforehand), one across midnight, a one-period line,
    // and the open line, which counts for nothing.
    entry.lines = {line(Hit, "001", "003"), line(Miss, "002", "004"), line(Miss, "081", "001"),
                   line(Hit, "005", "005"), line(Pending, "006", "008")};
    const PlanVerdict v = judgePlan(entry, 82);
    EXPECT_EQ(v.lines, 4);
    EXPECT_EQ(v.hits, 2);
    EXPECT_EQ(v.misses, 2);
    EXPECT_DOUBLE_EQ(v.hitRate, 0.5);
    ASSERT_EQ(v.settled.size(), 4u);
    const double chances[] = {0.875, 0.875, 0.875, 0.5};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(v.settled[i].chance, chances[i]) << i;
    EXPECT_DOUBLE_EQ(v.chanceRate, (0.875 * 3 + 0.5) / 4);
    EXPECT_EQ(v.longestMissRun, 2);
    // Miss chances 1/8, 1/8, 1/8, 1/2; two in a row somewhere: 43/512 (counted
    // over the 16 outcomes by hand-written enumeration).
    EXPECT_NEAR(v.longestMissRunChance, 43.0 / 512, 1e-15);
    // P(2 hits) is the observed count's; only 0 hits is no more likely.
    const auto pmf = hitCountDistribution({0.875, 0.875, 0.875, 0.5});
    EXPECT_NEAR(v.pValue, pmf[0] + pmf[1] + pmf[2], 1e-15);
    EXPECT_EQ(v.sentence.rfind("命中率", 0), 0u);
}

}  // namespace
}  // namespace quorsa::plan
