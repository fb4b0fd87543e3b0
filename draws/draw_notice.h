#pragma once

#include <string>

#include "draws/draw_record.h"
#include "plan/plan_book.h"

namespace quorsa::draws {

// The plan's line that checked `draw` (a settled line is followed by the one
// opened after it, so the newest such line), or nullptr.
const plan::PlanLine* lineCheckedBy(const DrawRecord& draw, const plan::PlanEntry& plan);

// The notice for a new draw: "第082期 3,3,4 — 和值单双【双】 中", how the
// plan's line that checked the draw stands (中, 挂, or 等开 while later
// periods of its range are to come). Without such a line, issue and numbers.
std::string drawNoticeText(const DrawRecord& draw, const plan::PlanEntry& plan);

// The same news to be read out: "第047期，2，3，4，和值9，单，计划中". The sum
// and its parity only when the numbers are numbers; the plan's part only
// when a line checked the draw.
std::string drawAnnouncementText(const DrawRecord& draw, const plan::PlanEntry& plan);

}  // namespace quorsa::draws
