#include "app/window_commands.h"

#include <string>

#include "app/outage_report.h"
#include "draws/draw_history.h"

namespace quorsa::app {

namespace {
const std::string kCaption(platform::kInfoCaption);
}

void WindowCommands::countdownTick() {
    const std::string left = m_c.drawClock.countdownText();
    if (!left.empty()) {
        m_c.mainView.setCountdownText(left);
    } else {
        m_c.mainView.setCountdownText("正在开奖……");
        m_c.window.processPendingEvents();
        fetchNewDraw();
    }
    showOutage();
    // After the fetch: its wait may have taken seconds.
    m_c.mainView.scheduleTick(m_c.drawClock.millisToNextSecond() +
                              draws::MainView::kTickSlackMillis);
}

void WindowCommands::fetchNewDraw() {
    const GateScope scope(m_c.gate);
    if (!scope.entered())
        return;  // a command runs: a later work tick tries again
    if (!m_c.drawClock.tryFetchNewDraw(m_c.latestPair))
        return;
    // A copy: nested ticks may replace latestPair while the window repaints.
    const draws::DrawRecord current = m_c.latestPair.current;
    m_c.mainView.showCurrentDraw("当前期号：" + current.issueSeq, current.numbers);
    m_c.window.processPendingEvents();
    // A draw the history already holds (published while the program started,
    // or handed over again) is shown, never settled or listed twice.
    if (!draws::isNewerThanHistory(m_c.history, current))
        return;
    m_c.planView.onNewDraw(current);
    draws::addNewestDraw(m_c.history, current);
    m_c.mainView.addHistoryRow(current.issueSeq, current.numbers);
}

void WindowCommands::showOutage() {
    const bool out = m_c.drawClock.outageSeconds() >= kOutageReportSeconds;
    if (out == m_outageShown)
        return;
    m_outageShown = out;
    const std::string text = out ? outageText(m_c.drawClock.serviceUrl()) : std::string();
    m_c.mainView.setConnectionText(text);
    if (out && m_tellOutage)
        m_tellOutage(text);
}

void WindowCommands::switchPeriods() {
    submit("switchPeriods", &WindowCommands::doSwitchPeriods);
}

void WindowCommands::clearPlan() {
    submit("clearPlan", &WindowCommands::doClearPlan);
}

void WindowCommands::applyBetCount() {
    submit("applyBetCount", &WindowCommands::doApplyBetCount);
}

void WindowCommands::submit(std::string_view kind, void (WindowCommands::*command)()) {
    if (m_c.drawClock.fetchBusy()) {
        // The user is not kept waiting for a service that may hang: the
        // fetch is cut short and the clock asks again later.
        m_waitingForService = true;
        m_c.mainView.showWaitingForService(true);
        m_c.drawClock.cutFetch();
    }
    m_c.gate.submit(kind, [this, command] {
        if (m_waitingForService) {
            m_waitingForService = false;
            m_c.mainView.showWaitingForService(false);
        }
        (this->*command)();
    });
}

void WindowCommands::doSwitchPeriods() {
    const std::int32_t count = m_c.mainView.formulaPeriodsFromCombo();
    if (count == m_c.formulaPeriods)
        return;
    m_c.formulaPeriods = m_c.mainView.formulaPeriodsFromCombo();
    m_config->writeConfig(kKeyFormulaPeriods,
                          std::to_string(m_c.mainView.formulaPeriodsFromCombo()));
    m_c.planView.rebuild(m_c.formulaPeriods);
}

void WindowCommands::doClearPlan() {
    m_c.planView.refetch(m_c.formulaPeriods);
    m_c.messages.information("清理成功！计划已经重新获取。", kCaption);
}

void WindowCommands::doApplyBetCount() {
    const AppSettings& s = m_c.settings;
    const std::int32_t v = m_c.mainView.betCountFromEdit();
    if (v < s.betCountMin) {
        m_c.mainView.setBetCountEdit(s.betCountMin);
    } else if (v > s.betCountMax) {
        m_c.mainView.setBetCountEdit(s.betCountMax);
    }
    m_c.planView.setBetCount(m_c.mainView.betCountFromEdit());
    m_config->writeConfig(kKeyBetCount, std::to_string(m_c.mainView.betCountFromEdit()));
    m_c.messages.information("更改获取注数成功！", kCaption);
}

}  // namespace quorsa::app
