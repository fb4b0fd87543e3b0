#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "draws/draw_record.h"
#include "plan/plan_book.h"
#include "plan/plan_engine.h"
#include "plan/plan_tally.h"
#include "platform/messages.h"

namespace quorsa::draws {

// Below this p-value a plan differs from chance: the usual 5 %.
inline constexpr double kBoardLevel = 0.05;

// One plan on the board, as it is kept between runs.
struct BoardPlan {
    std::string kind;          // a plan kind the engine recognises, e.g. "和值大小"
    std::string name;          // the plan's name: the kind, or a formula's label
    std::int32_t periods = 3;  // 1 to 3
    bool notify = false;       // a notice when one of its lines settles
    bool operator==(const BoardPlan&) const = default;
};

// A plan's figures as the board shows them.
struct BoardRow {
    BoardPlan plan;
    std::string pendingPeriods;  // "083-085" (or "083" for one period); empty without an open line
    std::string prediction;      // the open line's prediction
    std::string marks;           // the newest ten settled lines, oldest first: 中 and 挂
    plan::Streak streak;
    std::int64_t longestHits = 0;
    std::int64_t longestMisses = 0;
    std::int64_t lines = 0;  // settled lines
    std::int64_t hits = 0;
    double hitRate = 0;
    double chanceRate = 0;
    double pValue = 1;
    double holmP = 1;  // adjusted over every plan on the board
    std::string verdict;
};

// What a new draw did to a plan that brings notices: its line closed.
struct BoardSettlement {
    std::size_t index = 0;
    std::string planName;
    std::string title;  // names the plan
    std::string text;   // the draw, the prediction, 中 or 挂, and the next prediction
    bool hit = false;
};

// Outcome of adding plans: how many, or why none.
struct BoardChange {
    std::size_t added = 0;
    std::string error;
    bool ok() const { return error.empty(); }
};

// Several plans followed at once. Each is built and settled exactly as the
// main window's plan: its own plan book set up as at start-up, the draws
// replayed oldest first with each draw's own seed, every later draw settled
// once. A plan's lines are therefore a function of the draws alone, and
// plan-backtest over the same draws gives the same lines. Beside each plan's
// exact test stands the Holm-adjusted p-value over the whole board: with many
// plans watched, one looks lucky by chance alone.
class PlanBoard {
public:
    static constexpr std::size_t kMaxPlans = 50;
    static constexpr std::size_t kMarks = 10;
    // Longest kind or name kept: a longer one is no plan a player typed.
    static constexpr std::size_t kMaxTextBytes = 200;

    PlanBoard();
    PlanBoard(const PlanBoard&) = delete;
    PlanBoard& operator=(const PlanBoard&) = delete;

    // Replaces the draws (newest first) and builds every plan again. Draws
    // without three dice, or not older than the draw before them, are left
    // out: such a draw would settle a period it does not belong to.
    void setDraws(const DrawHistory& newestFirst);
    // Settles every draw of `history` (newest first) newer than the newest
    // held, oldest first; returns the settlements of plans that bring
    // notices. With no draws held yet it takes them all, quietly.
    std::vector<BoardSettlement> follow(const DrawHistory& history);

    BoardChange addKind(const std::string& kind, std::int32_t periods, bool notify = false);
    // Every plan of the formula's first entry, each with its section's
    // periods and its label as name; all of them or, with the reason, none.
    BoardChange addFormula(const std::string& text);
    // Plans kept from an earlier run; those no longer valid are left out.
    // Returns how many were left out.
    std::size_t restore(const std::vector<BoardPlan>& choices);
    bool removeAt(std::size_t index);
    bool setNotify(std::size_t index, bool on);

    std::size_t size() const { return m_slots.size(); }
    std::vector<BoardPlan> plans() const;
    const DrawHistory& draws() const { return m_draws; }
    BoardRow row(std::size_t index) const;
    std::vector<BoardRow> rows() const;
    // How many plans are watched and whether any differs from chance after
    // the adjustment.
    std::string summary() const;
    // The plan text as the plan box shows it, and the plan itself.
    std::string planText(std::size_t index) const;
    const plan::PlanEntry& entry(std::size_t index) const;
    const plan::PlanTally& tally(std::size_t index) const;

    // Why `choice` cannot stand on the board; empty when it can.
    std::string refusal(const BoardPlan& choice) const;

private:
    struct Slot {
        BoardPlan plan;
        plan::PlanBook book;
        plan::PlanTally tally;
    };

    Slot makeSlot(const BoardPlan& choice);
    void rebuild(Slot& slot);
    void adjust();
    std::string recognitionError(const std::string& kind, const std::string& name) const;
    bool settle(const DrawRecord& draw, std::vector<BoardSettlement>& out);

    platform::RecordingMessages m_messages;
    mutable plan::PlanEngine m_engine{m_messages};
    DrawHistory m_draws;  // newest first
    std::vector<Slot> m_slots;
    std::vector<double> m_holm;
};

// The plan kinds offered for adding, every one recognised by the engine.
const std::vector<std::string>& boardPlanKinds();

// "连中 3", "连挂 2", or "—" before any line settled.
std::string streakText(const plan::Streak& streak);

// What the row's adjusted p-value says: "显著高于随机", "显著低于随机",
// "与随机无显著差异", or "尚无结算".
std::string boardVerdict(std::int64_t lines, double hitRate, double chanceRate, double holmP);

// The sentence above the board. `rawSignificant` counts plans whose own
// p-value is below 5 %, `significant` names those still below after the
// adjustment, each with how it differs.
std::string boardSummary(std::size_t plans, std::size_t rawSignificant,
                         const std::vector<std::string>& significant);

// The board's columns, as the window heads them and the export names them.
const std::vector<std::string>& boardColumnTitles();

// The board as a table for export: a header row, then one row per plan with
// the figures as numbers a spreadsheet reads.
std::vector<std::vector<std::string>> boardTable(const PlanBoard& board);

}  // namespace quorsa::draws
