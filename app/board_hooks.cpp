// How the plan board hangs on the application: a button in the title strip,
// Ctrl+J and the tray menu open it; its plans are kept in the program's own
// settings file; each new draw is settled on it and told, for the plans that
// ask, as a notice, a sound and a spoken line.
#include <QPushButton>
#include <QShortcut>

#include "app/analysis_window.h"
#include "app/application.h"
#include "app/title_button.h"
#include "app/board_settings.h"
#include "app/plan_board_window.h"
#include "app/tray_notices.h"
#include "draws/draw_history.h"
#include "draws/lottery_time.h"
#include "platform/desktop/dbus_notifier.h"

namespace quorsa::app {
namespace {

QString qs(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

QString Application::ownSettingsPath() const {
    return m_options.noticeSettingsPath.empty()
               ? TrayNotices::defaultSettingsPath()
               : QString::fromStdString(m_options.noticeSettingsPath);
}

void Application::attachBoard() {
    platform::MainForm& form = *m_form;
    // Left of the switches, in the title strip's white on blue.
    auto* button = new QPushButton(&form);
    dressTitleButton(*button, QStringLiteral("按钮_计划板"), QStringLiteral("计划板"),
                     QStringLiteral("同时跟踪多个计划 (Ctrl+J)"),
                     form.minimiseButton()->x() - 72 - 48 - 72, 68);
    QObject::connect(button, &QPushButton::clicked, &form, [this] { openBoard(); });
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+J")), &form);
    QObject::connect(shortcut, &QShortcut::activated, &form, [this] { openBoard(); });

    m_board = std::make_unique<draws::PlanBoard>();
    m_board->restore(loadBoardPlans(ownSettingsPath()));
    m_board->setDraws(m_history);
    // Plans kept from the last run are followed from the start, on the same
    // draws the window will show.
    if (m_board->size() > 0)
        prepareBoard();
}

void Application::prepareBoard() {
    if (m_boardPrepared || !m_board)
        return;
    draws::DrawHistory fetched;
    {
        // A service call: never inside a fetch or a command.
        GateScope scope(m_gate);
        if (!scope.entered())
            return;  // the next look tries again
        m_boardPrepared = true;
        platform::RecordingMessages quiet;
        if (!draws::loadRecentDraws(m_client, quiet, AnalysisWindow::kFetchCount, fetched,
                                    draws::unixNow(m_time, false)))
            fetched.clear();
    }
    // Without the service's draws the history the client holds serves; the
    // history's draws newer than the fetched ones follow, quietly.
    m_board->setDraws(fetched.empty() ? m_history : fetched);
    m_board->follow(m_history);
    if (m_boardWindow)
        m_boardWindow->refresh();
}

void Application::followBoard() {
    if (!m_board)
        return;
    const std::size_t before = m_board->draws().size();
    const std::vector<draws::BoardSettlement> settled = m_board->follow(m_history);
    if (m_boardWindow && m_board->draws().size() != before)
        m_boardWindow->refresh();
    if (settled.empty())
        return;
    // A notice for each plan that asked, named by its plan; one sound and one
    // spoken line for all of them, as the switches allow, so that they do not
    // drown each other.
    bool anyHit = false;
    QString spoken;
    for (const draws::BoardSettlement& s : settled) {
        anyHit = anyHit || s.hit;
        const auto kind = s.hit ? platform::NoticeKind::Hit : platform::NoticeKind::Miss;
        if (m_notifier)
            m_notifier->notify(qs(s.title), qs(s.text), kind);
        spoken += (spoken.isEmpty() ? QStringLiteral("计划板，") : QStringLiteral("；")) +
                  qs(s.planName) + (s.hit ? QStringLiteral("中") : QStringLiteral("挂"));
    }
    if (m_tray && m_tray->isOn(TrayNotices::Switch::Sound) && m_chime != nullptr)
        m_chime->play(anyHit ? platform::NoticeKind::Hit : platform::NoticeKind::Miss);
    if (m_tray && m_tray->isOn(TrayNotices::Switch::Speech) && m_announcer != nullptr)
        m_announcer->say(spoken);
}

void Application::keepBoard() {
    if (m_board)
        saveBoardPlans(ownSettingsPath(), m_board->plans());
}

void Application::openBoard() {
    if (!m_board)
        return;
    prepareBoard();
    if (!m_boardWindow) {
        m_boardWindow =
            std::make_unique<PlanBoardWindow>(*m_board, m_messages, [this] { keepBoard(); });
    }
    m_boardWindow->refresh();
    m_boardWindow->open();
}

}  // namespace quorsa::app
