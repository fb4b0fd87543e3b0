#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/app_settings.h"
#include "app/command_gate.h"
#include "draws/draw_clock.h"
#include "draws/draw_record.h"
#include "draws/main_view.h"
#include "draws/plan_view.h"
#include "platform/messages.h"

namespace quorsa::app {

// The main window's handlers that need no toolkit: the countdown tick, the
// period switch, clear plan and the bet-count commands.
class WindowCommands {
public:
    struct Context {
        const AppSettings& settings;
        draws::MainView& mainView;
        draws::WindowPort& window;
        draws::PlanView& planView;
        draws::DrawClock& drawClock;
        draws::DrawPair& latestPair;
        draws::DrawHistory& history;
        std::int32_t& formulaPeriods;
        platform::MessageSink& messages;
        CommandGate& gate;
    };

    WindowCommands(const Context& context, const ConfigFile& config)
        : m_c(context), m_config(&config) {}

    // Shows the countdown, fetches the draw once it is due (waiting while a
    // command runs), and sets the next tick just after the countdown's next
    // second: an idle client wakes once a second.
    void countdownTick();
    // The commands run through the gate: one at a time, never inside a fetch.
    // One given while a fetch waits on the service shows that it waits and
    // cuts the fetch short, so it runs at once.
    void switchPeriods();
    void clearPlan();
    // The bet count of the edit box, kept inside the range, applied and stored.
    void applyBetCount();

    // Called once each time the service has left the fetches unanswered long
    // enough for the countdown area to say so, with what it says.
    void onLastingOutage(std::function<void(const std::string& text)> tell) {
        m_tellOutage = std::move(tell);
    }
    bool outageShown() const { return m_outageShown; }

private:
    void submit(std::string_view kind, void (WindowCommands::*command)());
    void fetchNewDraw();
    // Says so in the countdown area while the service does not answer, and
    // clears it once it does.
    void showOutage();
    void doSwitchPeriods();
    void doClearPlan();
    void doApplyBetCount();

    Context m_c;
    const ConfigFile* m_config;
    bool m_waitingForService = false;
    bool m_outageShown = false;
    std::function<void(const std::string&)> m_tellOutage;
};

}  // namespace quorsa::app
