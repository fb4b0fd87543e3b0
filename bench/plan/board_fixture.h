#pragma once

// Draws and plans the board benchmarks share.
#include <cstdint>
#include <cstdio>
#include <string>

#include "draws/plan_board.h"

namespace quorsa::bench {

// Draw k of an endless run, 82 a day from 2026-01-01; dice and seed from a
// fixed generator.
inline draws::DrawRecord drawAt(std::int64_t k) {
    std::uint32_t state = static_cast<std::uint32_t>(k) * 2654435761u + 12345u;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fffu;
    };
    const std::int64_t day = k / 82;
    char prefix[16];
    char seq[8];
    std::snprintf(prefix, sizeof prefix, "%04d%02d%02d", int(2026 + day / 336),
                  int(day / 28 % 12 + 1), int(day % 28 + 1));
    std::snprintf(seq, sizeof seq, "%03d", int(k % 82 + 1));
    const std::string numbers = std::to_string(next() % 6 + 1) + "," +
                                std::to_string(next() % 6 + 1) + "," +
                                std::to_string(next() % 6 + 1);
    return {prefix, seq, "", numbers, static_cast<std::int32_t>(next() + 1)};
}

// Draws first to last - 1, newest first.
inline draws::DrawHistory drawsUpTo(std::int64_t first, std::int64_t last) {
    draws::DrawHistory history;
    for (std::int64_t k = last - 1; k >= first; --k)
        history.push_back(drawAt(k));
    return history;
}

inline void addPlans(draws::PlanBoard& board, std::int64_t count) {
    const auto& kinds = draws::boardPlanKinds();
    for (std::int64_t i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i) % kinds.size();
        board.addKind(kinds[at], static_cast<std::int32_t>(i % 3) + 1);
    }
}

}  // namespace quorsa::bench
