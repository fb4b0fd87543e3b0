// The plan board with 1 and with 20 plans side by side: opening it (the
// replay of 1000 draws for every plan) and a new draw (settling every plan,
// the adjusted p-values and the rows a redraw reads).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/plan/board_fixture.h"
#include "draws/plan_board.h"

namespace {

using namespace quorsa;
using bench::addPlans;
using bench::drawAt;
using bench::drawsUpTo;

void BM_OpenBoard1000Draws(benchmark::State& state) {
    const draws::DrawHistory history = drawsUpTo(0, 1000);
    draws::PlanBoard board;
    addPlans(board, state.range(0));
    for (auto _ : state) {
        board.setDraws(history);
        benchmark::DoNotOptimize(board.summary());
    }
    state.counters["plans"] = static_cast<double>(board.size());
}
BENCHMARK(BM_OpenBoard1000Draws)
    ->Arg(1)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->DisplayAggregatesOnly(true);

void BM_NewDraw(benchmark::State& state) {
    draws::DrawHistory history = drawsUpTo(0, 1000);
    draws::PlanBoard board;
    addPlans(board, state.range(0));
    board.setDraws(history);
    std::int64_t next = 1000;
    for (auto _ : state) {
        // Every plan's lines grow; start again from 1000 draws now and then,
        // so every iteration sees a board of about that size.
        if (next == 1500) {
            state.PauseTiming();
            board.setDraws(history);
            next = 1000;
            state.ResumeTiming();
        }
        draws::DrawHistory one{drawAt(next++)};
        benchmark::DoNotOptimize(board.follow(one));
        benchmark::DoNotOptimize(board.rows());
        benchmark::DoNotOptimize(board.summary());
    }
}
BENCHMARK(BM_NewDraw)
    ->Arg(1)
    ->Arg(20)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->DisplayAggregatesOnly(true);

}  // namespace
