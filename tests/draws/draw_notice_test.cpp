// What a new draw's notice says, and the line read out for it.
#include <gtest/gtest.h>

#include "draws/draw_notice.h"

namespace quorsa::draws {
namespace {

// A plan whose last settled line checked 20260101047 with `numbers`, followed
// by the line opened after it.
plan::PlanEntry planChecking(const std::string& numbers, std::int32_t status) {
    plan::PlanEntry entry;
    entry.name = "和值单双";
    plan::PlanLine settled;
    settled.prediction = "单";
    settled.status = status;
    settled.checkedPeriod = "047";
    settled.checkedNumbers = numbers;
    plan::PlanLine open;
    open.prediction = "双";
    entry.lines = {settled, open};
    return entry;
}

TEST(DrawNotice, AnnouncementReadsIssueNumbersSumParityAndVerdict) {
    struct Case {
        const char* numbers;
        std::int32_t status;
        bool planChecked;
        const char* spoken;
        const char* notice;
    };
    const Case cases[] = {
        {"2,3,4", plan::Hit, true, "第047期，2，3，4，和值9，单，计划中", "第047期 2,3,4 — 和值单双【单】 中"},
        {"1,1,6", plan::Miss, true, "第047期，1，1，6，和值8，双，计划挂", "第047期 1,1,6 — 和值单双【单】 挂"},
        {"6,6,6", plan::Pending, true, "第047期，6，6，6，和值18，双，计划等开",
         "第047期 6,6,6 — 和值单双【单】 等开"},
        // No line checked this draw: the plan says nothing.
        {"2,3,4", plan::Hit, false, "第047期，2，3，4，和值9，单", "第047期 2,3,4"},
        // Numbers that are not numbers are not read out, nor summed.
        {"2,x,4", plan::Hit, true, "第047期，计划中", "第047期 2,x,4 — 和值单双【单】 中"},
        {"", plan::Hit, false, "第047期", "第047期 "},
        {"2,,4", plan::Miss, true, "第047期，计划挂", "第047期 2,,4 — 和值单双【单】 挂"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.numbers) + (c.planChecked ? " checked" : " unchecked"));
        const DrawRecord draw{"20260101", "047", "2026-01-01 21:50:00", c.numbers, 1};
        const plan::PlanEntry plan = planChecking(c.planChecked ? c.numbers : "9,9,9", c.status);
        EXPECT_EQ(drawAnnouncementText(draw, plan), c.spoken);
        EXPECT_EQ(drawNoticeText(draw, plan), c.notice);
    }
}

}  // namespace
}  // namespace quorsa::draws
