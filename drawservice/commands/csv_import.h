#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drawservice/store/draw_store.h"

// Real draws from a CSV file: issue, draw time, numbers (e.g.
// 20261211001,2026-12-11 08:40:00,"2,3,5"; the numbers may also stand unquoted
// as three columns, or as "2 3 5" or "235"). The first line is a header only
// when it is not a draw; blank lines are nothing. Every other line is a draw
// or is reported with why.
namespace quorsa::drawservice {

struct ImportProblem {
    std::size_t line = 0;  // 1-based
    std::string message;
};

struct ImportResult {
    std::vector<StoredDraw> draws;       // the well-formed draws; seeds 0 until imported
    std::vector<std::size_t> drawLines;  // the line of each of `draws`
    std::vector<ImportProblem> problems;  // refused lines, by line
    std::size_t headerLine = 0;           // 0: no header
    std::size_t imported = 0;             // added to the store
    std::size_t alreadyStored = 0;        // the store held the same draw
};

// Each draw is checked against the real schedule and `nowSeconds` as
// checkRealDraw does.
ImportResult parseDrawCsv(std::string_view text, std::int64_t nowSeconds);

// Parses `text`, gives every new draw a secure random seed and adds, in one
// transaction, those whose issue the store does not hold. A draw that differs
// from the stored draw of its issue is refused (listed in problems), never
// replaces it. False and `error` when the store failed (nothing added).
bool importDrawCsv(DrawStore& store, std::string_view text, std::int64_t nowSeconds,
                   ImportResult& result, std::string& error);

}  // namespace quorsa::drawservice
