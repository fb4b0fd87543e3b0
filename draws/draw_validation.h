#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "draws/draw_record.h"

// What a draw of the game can be. Draws come from a service that may be
// broken or hostile; one that fails here is dropped where it arrives, as if
// it had never been sent.
namespace quorsa::draws {

inline constexpr int kPeriodsPerDay = 82;

// Whether `issue` is a full issue of the game: a calendar day "yyyymmdd"
// followed by its period "001" to "082".
bool isGameIssue(std::string_view issue);

// Why `draw` cannot be a draw of the game, or "" when it can: its issue must
// be a game issue whose period is the three characters of `issueSeq`, its
// numbers a throw of three dice (1 to 6, joined by ","). A draw has happened:
// its day may not lie after the Beijing day after that of `nowUnix` (a day's
// grace for a clock that is wrong), or one bad issue would outrank every real
// draw that follows it.
std::string impossibleDrawReason(const DrawRecord& draw, std::int64_t nowUnix);

inline bool isPossibleDraw(const DrawRecord& draw, std::int64_t nowUnix) {
    return impossibleDrawReason(draw, nowUnix).empty();
}

// The draws of `rows`, newest first as the service sends them, that can be
// trusted at `nowUnix`: impossible ones are dropped, and so is every draw not
// strictly older than the last one kept (a repeat, or one out of order).
DrawHistory possibleDrawsNewestFirst(const DrawHistory& rows, std::int64_t nowUnix);

}  // namespace quorsa::draws
