/*
 * Tests the import of real draws from CSV text, judged against a fixed clock of noon Beijing time
 * on 2026-12-11. parseDrawCsv turns the text into a header line number (0 for none), the accepted
 * draws with their 1-based source lines, and one problem per refused line. checkRealDraw decides
 * whether a single issue is acceptable and explains a refusal through `why`. importDrawCsv parses
 * in the same way, then stores into a DrawStore without replacing what is already there, and
 * counts imported and already stored draws.
 */
#include <gtest/gtest.h>

#include "drawservice/commands/csv_import.h"
#include "drawservice/commands/real_draw.h"
#include "support.h"

namespace quorsa::drawservice {
namespace {

// Line numbers count from 1 and include blank lines, so a problem on the first line is reported as
// 1.
std::vector<std::size_t> problemLines(const ImportResult& result) {
    std::vector<std::size_t> lines;
    for (const auto& problem : result.problems) {
        lines.push_back(problem.line);
    }
    return lines;
}

TEST(CsvImport, TakesTheFirstLineAsAHeaderOnlyWhenItIsNoDraw) {
    struct Case {
        const char* name;
        std::string csv;
        std::size_t headerLine;
        std::size_t draws;
        std::vector<std::size_t> badLines;
    };
    // The headerless case shows that the numbers may be quoted with commas, separated by spaces,
    // or run together as digits. The three "no header" cases show that a first line with a bad
    // issue, a bad number or no issue is reported as a problem and not skipped as a header.
    const std::vector<Case> cases = {
        {"headerless",
         "20261211001,2026-12-11 08:40:00,\"2,3,5\"\n"
         "20261211002,2026-12-11 08:50:00,1 1 6\n"
         "20261211003,2026-12-11 09:00:00,444\n",
         0, 3, {}},
        {"header", "issue,draw time,numbers\n20261211001,2026-12-11 08:40:00,235\n", 1, 1, {}},
        {"header after blank lines", "\n\nIssue;Time;Numbers\n20261211001,2026-12-11 08:40:00,235\n",
         3, 1, {}},
        {"malformed first draw", "2026121100X,2026-12-11 08:40:00,235\n"
                                 "20261211002,2026-12-11 08:50:00,116\n",
         0, 1, {1}},
        {"first draw with bad numbers", "20261211001,2026-12-11 08:40:00,\"0,3,5\"\n", 0, 0, {1}},
        {"a header-like line later is refused",
         "20261211001,2026-12-11 08:40:00,235\nissue,draw time,numbers\n", 0, 1, {2}},
        {"a first draw without its issue is no header",
         ",2026-12-11 08:40:00,235\n20261211002,2026-12-11 08:50:00,116\n", 0, 1, {1}},
        {"nothing but a draw without its issue", ",2026-12-11 08:40:00,235\n", 0, 0, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportResult result = parseDrawCsv(c.csv, testing::kNoonBeijing);
        EXPECT_EQ(result.headerLine, c.headerLine);
        EXPECT_EQ(result.draws.size(), c.draws);
        EXPECT_EQ(problemLines(result), c.badLines);
    }
}

TEST(CsvImport, RefusesDrawsOffTheRealScheduleOrStillToCome) {
    // 2026-12-11 12:00 is now: issue 021 was drawn at 12:00, 022 comes at 12:10.
    const std::string csv =
        "20261211001,2026-12-11 08:49:59,111\n"  // late, within its slot
        "20261211002,2026-12-11 09:00:00,111\n"  // the next slot's time
        "20261211003,2026-12-11 08:59:59,111\n"  // before its slot
        "20261211082,2026-12-11 22:30:00,111\n"  // after the day's last slot ended
        "20261211021,2026-12-11 12:00:00,111\n"
        "20261211022,2026-12-11 12:10:00,111\n";
    const ImportResult result = parseDrawCsv(csv, testing::kNoonBeijing);
    EXPECT_EQ(problemLines(result), (std::vector<std::size_t>{2, 3, 4, 6}));
    ASSERT_EQ(result.draws.size(), 2u);
    EXPECT_EQ(result.draws[0].drawTime, "2026-12-11 08:49:59");
    EXPECT_EQ(result.drawLines, (std::vector<std::size_t>{1, 5}));
    EXPECT_NE(result.problems[0].message.find("off the schedule"), std::string::npos);
    EXPECT_NE(result.problems[3].message.find("not drawn before"), std::string::npos);
}

// The draw time is passed empty, and the accepted rows show this does not stop acceptance, so the
// issue alone decides. Issues run from 2000-01-01 through tomorrow, and 20261213 is two days
// ahead.
TEST(RealDraw, IssuesLieWithinTheGamesYears) {
    // Now is 2026-12-11 12:00 Beijing time.
    struct Case {
        const char* issue;
        bool accepted;
    };
    const Case cases[] = {
        {"00010101001", false},
        {"19700101001", false},
        {"19991231082", false},
        {"20000101001", true},
        {"20261211021", true},
        {"20261213001", false},  // the day after tomorrow
        {"99991231001", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.issue);
        std::string why;
        const auto draw = checkRealDraw(c.issue, "", "1,2,3", testing::kNoonBeijing, why);
        EXPECT_EQ(draw.has_value(), c.accepted) << why;
        if (!c.accepted) {
            EXPECT_EQ(why, std::string("issue ") + c.issue +
                               " is outside the game's years (2000 to tomorrow)");
        }
    }
}

TEST(CsvImport, NeverReplacesAStoredDrawAndCountsWhatItDid) {
    testing::TempDir dir;
    std::string error;
    auto store = testing::openStore(dir.file("d.db"), DrawsKind::Real);
    // The same result object is reused across both imports, and the second import's counts (1, not
    // 3) show that each call resets it.
    ImportResult result;
    ASSERT_TRUE(importDrawCsv(*store,
                              "20261211001,2026-12-11 08:40:00,235\n"
                              "20261211002,2026-12-11 08:50:00,116\n",
                              testing::kNoonBeijing, result, error))
        << error;
    EXPECT_EQ(result.imported, 2u);
    std::vector<StoredDraw> before;
    ASSERT_TRUE(store->recent(10, before, error));

    ASSERT_TRUE(importDrawCsv(*store,
                              "issue,time,numbers\n"
                              "20261211001,2026-12-11 08:40:00,\"2,3,5\"\n"  // the same draw
                              "20261211002,2026-12-11 08:50:00,\"1,1,5\"\n"  // other numbers
                              "20261211003,2026-12-11 09:00:00,\"6,6,6\"\n",
                              testing::kNoonBeijing, result, error))
        << error;
    EXPECT_EQ(result.imported, 1u);
    EXPECT_EQ(result.alreadyStored, 1u);
    ASSERT_EQ(problemLines(result), (std::vector<std::size_t>{3}));
    EXPECT_NE(result.problems[0].message.find("1,1,6"), std::string::npos)
        << result.problems[0].message;

    std::vector<StoredDraw> after;
    ASSERT_TRUE(store->recent(10, after, error));
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].issue(), "20261211003");
    // recent lists the newest first, so everything after 003 must equal the earlier list. This
    // proves the conflicting row replaced neither the seed nor the numbers.
    EXPECT_EQ(std::vector(after.begin() + 1, after.end()), before) << "seeds and numbers kept";
}

}  // namespace
}  // namespace quorsa::drawservice
