#pragma once

#include <QChartView>
#include <vector>

#include "plan/plan_verdict.h"

class QAreaSeries;
class QLineSeries;
class QValueAxis;

namespace quorsa::app {

// A plan's running hit rate, settled line by settled line, against the rate
// chance alone gives and the range 95 % of pure guessing stays in. Rates read
// in per cent; both axes tick at round steps.
class HitRateChart final : public QChartView {
public:
    explicit HitRateChart(QWidget* parent = nullptr);

    // Lines oldest first, as a verdict holds them.
    void setSettled(const std::vector<plan::SettledLine>& settled);

    QValueAxis* linesAxis() const { return m_x; }
    QValueAxis* rateAxis() const { return m_y; }

private:
    QLineSeries* m_running = nullptr;
    QLineSeries* m_chance = nullptr;
    QLineSeries* m_upper = nullptr;
    QLineSeries* m_lower = nullptr;
    QAreaSeries* m_band = nullptr;
    QValueAxis* m_x = nullptr;
    QValueAxis* m_y = nullptr;
};

// The smallest of 1, 2, 5, 10, 20, 50, ... that cuts `span` into at most
// `maxSteps` steps.
double roundTickStep(double span, int maxSteps);

}  // namespace quorsa::app
