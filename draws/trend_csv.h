#pragma once

#include <string>
#include <vector>

#include "draws/trend_table.h"

namespace quorsa::draws {

// The trend chart as a table for export, as the window shows it: 期号 and
// 开奖号码, then one column per counted column (numbers headed with their
// group: "号码1", "和值3"; the others by their label), one row per draw, oldest
// first, then the five statistics rows. A cell holds what came (the label, "×2"
// or "×3" after a die that came more than once) or, with `omissions`, the
// draws since it last came.
std::vector<std::vector<std::string>> trendCsvTable(const TrendTable& table, bool omissions);

}  // namespace quorsa::draws
