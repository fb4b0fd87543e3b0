// The plan board window with 1 and with 20 plans side by side, painted by
// Qt's raster engine on the offscreen platform (no X server in the way):
// opening it (the replay of 1000 draws for every plan, the window built and
// painted) and a new draw (settled on every plan, then either what the event
// loop repaints, second argument 0, or the whole window, 1).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTableView>
#include <QWindow>
#include <memory>

#include "app/plan_board_window.h"
#include "bench/plan/board_fixture.h"
#include "platform/messages.h"

namespace {

using namespace quorsa;

// Counts the paints of one widget, so the figures show the table was redrawn.
class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    std::int64_t paints = 0;
};

// Painting needs the window on the (offscreen) screen.
void waitExposed(QWidget& window) {
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void BM_OpenBoardWindow(benchmark::State& state) {
    const draws::DrawHistory history = bench::drawsUpTo(0, 1000);
    platform::RecordingMessages messages;
    for (auto _ : state) {
        draws::PlanBoard board;
        bench::addPlans(board, state.range(0));
        board.setDraws(history);
        app::PlanBoardWindow window(board, messages, [] {});
        window.open();
        waitExposed(window);
        window.repaint();
        benchmark::DoNotOptimize(window.model()->rowCount());
    }
}
BENCHMARK(BM_OpenBoardWindow)
    ->Arg(1)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->DisplayAggregatesOnly(true);

void BM_NewDrawRepaint(benchmark::State& state) {
    const draws::DrawHistory history = bench::drawsUpTo(0, 1000);
    platform::RecordingMessages messages;
    draws::PlanBoard board;
    bench::addPlans(board, state.range(0));
    board.setDraws(history);
    app::PlanBoardWindow window(board, messages, [] {});
    window.open();
    waitExposed(window);
    window.repaint();
    PaintCounter counter;
    window.table()->viewport()->installEventFilter(&counter);
    std::int64_t next = 1000;
    for (auto _ : state) {
        if (next == 1500) {
            state.PauseTiming();
            board.setDraws(history);
            next = 1000;
            state.ResumeTiming();
        }
        const draws::DrawHistory one{bench::drawAt(next++)};
        board.follow(one);
        window.refresh();
        if (state.range(1) == 0) {
            // What the event loop does next: paint what the new figures
            // marked dirty.
            const std::int64_t before = counter.paints;
            while (counter.paints == before)
                QCoreApplication::processEvents();
        } else {
            // The whole window, an upper bound.
            window.repaint();
        }
    }
    state.counters["tablePaintsPerDraw"] =
        benchmark::Counter(double(counter.paints), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_NewDrawRepaint)
    ->Args({1, 0})
    ->Args({20, 0})
    ->Args({1, 1})
    ->Args({20, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
