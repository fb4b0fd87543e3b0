#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "draws/draw_record.h"
#include "draws/plan_analysis.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace quorsa::platform {
class MessageSink;
}

namespace quorsa::app {

class HitRateChart;
class TrendChart;
class TrendModel;

// The trend chart and the plan verdict beside the main window. Not modal; it
// follows the held history and changes nothing outside itself.
class AnalysisWindow final : public QWidget {
    Q_OBJECT
public:
    // Most draws asked of the service, once.
    static constexpr std::int32_t kFetchCount = 1000;

    struct Sources {
        // The client's history, newest first; read, never changed.
        const draws::DrawHistory& history;
        // One service call for up to `count` newest draws; false when it
        // failed or could not run now.
        std::function<bool(std::int32_t count, draws::DrawHistory& out)> fetch;
        std::string planKind;
        // The main window's period count when the window is made.
        std::int32_t periods = 3;
        // Where export failures are told; none: not told.
        platform::MessageSink* messages = nullptr;
    };

    enum Range { Last30 = 0, Last50, Last100, Today, All };

    explicit AnalysisWindow(Sources sources, QWidget* parent = nullptr);

    // Shows the window; the first time it asks the service for the draws.
    void open();
    // Takes draws the history gained since the last look.
    void followHistory();
    // The main window's period count now. The analysis takes it over until
    // the player sets a count of its own here.
    void followMainPeriods(std::int32_t periods);

    // The trend chart of the range chosen, as CSV and as a picture of every
    // row, and the hit-rate chart as a picture. Empty on success, else why not.
    QString exportTrendCsv(const QString& path) const;
    QString exportTrendPng(const QString& path) const;
    QString exportHitRatePng(const QString& path) const;

    void setRange(Range range);
    // A plan kind, or a formula text (it holds "<"), judged over `periods`
    // periods per line as if the player had typed both.
    void setPlanText(const QString& text, std::int32_t periods);

    // Every draw known, newest first, and those the range selects.
    const draws::DrawHistory& draws() const { return m_draws; }
    draws::DrawHistory rangeDraws() const;
    const draws::PlanAnalysis& analysis() const { return m_analysis; }
    bool fetched() const { return m_fetched; }

    TrendChart* trendChart() const { return m_trend; }
    TrendModel* trendModel() const;
    QTabWidget* tabs() const { return m_tabs; }
    QComboBox* rangeBox() const { return m_range; }
    QLabel* countLabel() const { return m_count; }
    QCheckBox* omissionsBox() const { return m_omissions; }
    QCheckBox* sumLineBox() const { return m_sumLine; }
    QComboBox* planBox() const { return m_planKind; }
    QPlainTextEdit* formulaBox() const { return m_formula; }
    QSpinBox* periodsBox() const { return m_periods; }
    QCheckBox* followBox() const { return m_follow; }
    QWidget* errorBox() const { return m_errorBox; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* verdictLabel() const { return m_verdict; }
    HitRateChart* hitRateChart() const { return m_chart; }

private:
    void build();
    QWidget* buildPlanPage();
    void refresh(bool toNewest);
    void showAnalysis();
    void showError(const QString& message);
    QString planText() const;
    // Asks where, then writes with `save`; a failure is told.
    void exportWith(const QString& caption, const QString& name, const QString& filter,
                    QString (AnalysisWindow::*save)(const QString&) const);

    Sources m_s;
    draws::DrawHistory m_draws;
    draws::PlanAnalysis m_analysis;
    bool m_fetched = false;
    std::int32_t m_mainPeriods = 3;

    QTabWidget* m_tabs = nullptr;
    QComboBox* m_range = nullptr;
    QLabel* m_count = nullptr;
    QCheckBox* m_omissions = nullptr;
    QCheckBox* m_sumLine = nullptr;
    TrendChart* m_trend = nullptr;

    QRadioButton* m_byKind = nullptr;
    QRadioButton* m_byFormula = nullptr;
    QComboBox* m_planKind = nullptr;
    QPlainTextEdit* m_formula = nullptr;
    QSpinBox* m_periods = nullptr;
    QCheckBox* m_follow = nullptr;
    QWidget* m_errorBox = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_verdict = nullptr;
    QLabel* m_figures = nullptr;
    HitRateChart* m_chart = nullptr;
};

}  // namespace quorsa::app
