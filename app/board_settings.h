#pragma once

#include <QString>
#include <vector>

#include "draws/plan_board.h"

namespace quorsa::app {

// The plan board between runs, in the program's own settings file beside the
// notice switch, never in "配置.ini", whose keys other programs read. What
// comes back is checked again by the board: the file may have been edited.
std::vector<draws::BoardPlan> loadBoardPlans(const QString& settingsPath);
bool saveBoardPlans(const QString& settingsPath, const std::vector<draws::BoardPlan>& plans);

}  // namespace quorsa::app
