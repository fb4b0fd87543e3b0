/*
 * Checks a real draw given by an operator before it may be stored. The issue must parse to a
 * linear index whose day lies between 2000 and tomorrow. The time is either parsed or taken as the
 * start of the issue's slot, and it must fall inside that 600-second slot and no more than a
 * minute after now. The numbers are normalised to three ascending dice, and the draw is built with
 * its seed left unset.
 */
#include "drawservice/commands/real_draw.h"

#include <algorithm>

#include "drawservice/schedule/draw_schedule.h"
#include "service/codec/draw_time.h"

namespace quorsa::drawservice {
namespace {

// Clocks of the publisher and the service may differ a little.
constexpr std::int64_t kFutureAllowance = 60;
// A draw time is accepted from the slot start through start + 599. A slot starting at 08:40:00
// accepts up to 08:49:59.
constexpr std::int64_t kSlotSeconds = 600;

// At most 40 characters, with every byte outside printable ASCII shown as '?'. Echoed input
// therefore keeps a message on one line.
std::string shown(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 40)) {
        out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    }
    return out;
}

}  // namespace

// Commas and spaces are skipped wherever they stand, so "2,,3 5" is accepted. Any other character
// refuses the text. "5 3 2" becomes 2,3,5.
std::optional<std::string> diceText(std::string_view text) {
    std::string dice;
    for (char c : text) {
        if (c >= '1' && c <= '6') {
            dice.push_back(c);
        } else if (c != ',' && c != ' ') {
            return std::nullopt;
        }
    }
    if (dice.size() != 3) {
        return std::nullopt;
    }
    // Dice have no order; kept ascending as simulated draws are, so that the
    // same draw given twice compares equal.
    std::sort(dice.begin(), dice.end());
    return std::string{dice[0], ',', dice[1], ',', dice[2]};
}

std::optional<StoredDraw> checkRealDraw(std::string_view issue, std::string_view drawTime,
                                        std::string_view numbers, std::int64_t nowSeconds,
                                        std::string& why) {
    const auto linear = linearFromIssue(issue);
    if (!linear) {
        why = "bad issue \"" + shown(issue) + "\" (yyyymmdd and 001 to 082)";
        return std::nullopt;
    }
    // The game's draws: none before 2000, none beyond tomorrow (Beijing days).
    const std::int64_t day = *linear / kDrawsPerDay;
    if (day < *codec::parseDayPrefix("20000101") || day > codec::beijingDay(nowSeconds) + 1) {
        why = "issue " + std::string(issue) + " is outside the game's years (2000 to tomorrow)";
        return std::nullopt;
    }
    const DrawSchedule schedule = DrawSchedule::real();
    // An empty drawTime means the start of the issue's slot.
    std::int64_t drawUnix = schedule.slotTime(*linear);
    if (!drawTime.empty()) {
        const auto parsed = codec::parseDrawTime(drawTime);
        if (!parsed) {
            why = "bad draw time \"" + shown(drawTime) + "\" (yyyy-MM-dd HH:mm:ss)";
            return std::nullopt;
        }
        drawUnix = *parsed;
    }
    const auto dice = diceText(numbers);
    if (!dice) {
        why = "bad numbers \"" + shown(numbers) + "\" (three dice 1 to 6)";
        return std::nullopt;
    }
    // A draw time outside its issue's slot would put the announced next draw
    // at the wrong time.
    const std::int64_t slotStart = schedule.slotTime(*linear);
    if (drawUnix < slotStart || drawUnix > slotStart + kSlotSeconds - 1) {
        why = "draw time " + codec::formatDrawTime(drawUnix) + " is off the schedule: issue " +
              std::string(issue) + " is drawn from " +
              codec::formatDrawTime(slotStart) + " to " +
              codec::formatDrawTime(slotStart + kSlotSeconds - 1);
        return std::nullopt;
    }
    // A time up to 60 seconds past now is still accepted, to cover clocks that differ slightly.
    if (drawUnix > nowSeconds + kFutureAllowance) {
        why = "issue " + std::string(issue) + " is not drawn before " +
              codec::formatDrawTime(drawUnix);
        return std::nullopt;
    }
    StoredDraw draw;
    // linearFromIssue accepted the issue, so its first 8 characters are the date prefix and the
    // rest is the sequence.
    draw.prefix = std::string(issue.substr(0, 8));
    draw.seq = std::string(issue.substr(8));
    draw.drawUnix = drawUnix;
    draw.drawTime = codec::formatDrawTime(drawUnix);
    draw.numbers = *dice;
    return draw;
}

std::string describeDraw(const StoredDraw& draw) {
    // The issue, the numbers and the stored time text, for example 20261211001 2,3,5 at 2026-12-11
    // 08:40:00.
    return draw.issue() + " " + draw.numbers + " at " + draw.drawTime;
}

}  // namespace quorsa::drawservice
