// How the analysis window and the tray notices hang on the application: a
// button in the title strip, Ctrl+T, and a look at the history and the period
// count on each tick.
#include <QPushButton>
#include <QShortcut>

#include "app/analysis_window.h"
#include "app/application.h"
#include "app/title_button.h"
#include "app/tray_notices.h"
#include "draws/draw_history.h"
#include "draws/lottery_time.h"

namespace quorsa::app {

void Application::attachAnalysis() {
    platform::MainForm& form = *m_form;
    // Left of the minimise button, in the strip's white on blue.
    auto* button = new QPushButton(&form);
    dressTitleButton(*button, QStringLiteral("按钮_走势分析"), QStringLiteral("走势分析"),
                     QStringLiteral("走势图与计划分析 (Ctrl+T)"), form.minimiseButton()->x() - 72, 68);
    QObject::connect(button, &QPushButton::clicked, &form, [this] { openAnalysis(); });
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+T")), &form);
    QObject::connect(shortcut, &QShortcut::activated, &form, [this] { openAnalysis(); });

    // The countdown ticks once a second and is where new draws arrive.
    QObject::connect(form.countdownTimer(), &QTimer::timeout, &form, [this] { followDraws(); });
}

void Application::followDraws() {
    if (m_analysis) {
        m_analysis->followHistory();
        m_analysis->followMainPeriods(m_formulaPeriods);
    }
    followBoard();
    if (m_tray && m_form && !m_history.empty())
        m_tray->update(m_history.front(), m_form->countdownLabel()->text());
}

void Application::openAnalysis() {
    if (!m_analysis) {
        AnalysisWindow::Sources sources{
            m_history,
            [this](std::int32_t count, draws::DrawHistory& out) {
                // A service call from a click: never inside a fetch or command.
                GateScope scope(m_gate);
                if (!scope.entered())
                    return false;
                platform::RecordingMessages quiet;
                return draws::loadRecentDraws(m_client, quiet, count, out,
                                              draws::unixNow(m_time, false));
            },
            m_settings.planKind, m_formulaPeriods, &m_messages};
        m_analysis = std::make_unique<AnalysisWindow>(std::move(sources));
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_analysis.get());
        QObject::connect(escape, &QShortcut::activated, m_analysis.get(), &QWidget::close);
    }
    m_analysis->followMainPeriods(m_formulaPeriods);
    m_analysis->open();
}

}  // namespace quorsa::app
