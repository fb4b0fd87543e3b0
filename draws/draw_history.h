#pragma once

#include <cstdint>

#include "draws/draw_record.h"
#include "platform/messages.h"
#include "service/service_client.h"

namespace quorsa::draws {

// Asks the service for the `count` newest draws: `out` becomes exactly
// `count` records, newest first, empty ones past the rows that came. Rows
// that are no possible draw at `nowUnix`, repeat an issue or come out of
// order are dropped as if not sent. On failure shows why and leaves `out` as
// it was.
bool loadRecentDraws(service::ServiceClient& client, platform::MessageSink& messages,
                     std::int32_t count, DrawHistory& out, std::int64_t nowUnix);

// Whether `draw` comes after every draw the history holds (element 1 is the
// newest); a draw whose issue does not order never does.
bool isNewerThanHistory(const DrawHistory& history, const DrawRecord& draw);

// A new draw goes in front of the history, which is never trimmed.
void addNewestDraw(DrawHistory& history, const DrawRecord& draw);

}  // namespace quorsa::draws
