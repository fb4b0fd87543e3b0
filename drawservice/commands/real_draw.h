#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drawservice/store/draw_store.h"

// A real draw as an operator hands it over (imported or published), checked
// against the real schedule before it may reach the store.
namespace quorsa::drawservice {

// "2,3,5", "5 3 2" or "235" as "2,3,5" (ascending); nullopt unless three dice 1..6.
std::optional<std::string> diceText(std::string_view text);

// The draw of `issue` with `numbers`, drawn at `drawTime` ("" for the time of
// the issue's slot). nullopt and `why` (one line) when the issue, the time or
// the numbers are malformed, when the issue's day lies before 2000 or beyond
// tomorrow, when the time is outside the issue's slot on the real schedule,
// or when it lies more than a minute after `nowSeconds`.
// The seed is left 0.
std::optional<StoredDraw> checkRealDraw(std::string_view issue, std::string_view drawTime,
                                        std::string_view numbers, std::int64_t nowSeconds,
                                        std::string& why);

// "20261211001 2,3,5 at 2026-12-11 08:40:00", for messages.
std::string describeDraw(const StoredDraw& draw);

}  // namespace quorsa::drawservice
