#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_settings.h"
#include "app/command_gate.h"
#include "app/form_ports.h"
#include "app/startup_steps.h"
#include "app/updater_handover.h"
#include "app/window_commands.h"
#include "draws/draw_clock.h"
#include "draws/draw_record.h"
#include "draws/main_view.h"
#include "draws/plan_board.h"
#include "draws/plan_view.h"
#include "draws/status_window.h"
#include "plan/plan_engine.h"
#include "platform/desktop/desktop_outlets.h"
#include "platform/gui/main_form.h"
#include "platform/gui/url_opener.h"
#include "platform/http_client.h"
#include "platform/messages.h"
#include "platform/time_source.h"
#include "service/service_addresses.h"
#include "service/service_client.h"

namespace quorsa::app {

// What start-up is given; the defaults are this build's.
struct ApplicationOptions {
    std::string softwareName{kSoftwareName};
    std::string programFileName{kProgramFileName};
    std::int32_t applicationId = kApplicationId;
    std::string planKind{kPlanKind};
    std::string programVersion{kProgramVersion};
    ServiceAddresses addresses{std::string(service::kPrimaryServiceUrl),
                               std::string(service::kFallbackServiceUrl)};
    // Where "配置.ini" lives; empty: the current working directory.
    std::string workingDirectory;
    // Where the updater is written; empty: the program's own directory.
    std::string programDirectory;
    // The carried updater trusts a release key, so the client may offer to
    // update itself (unless it is an installed copy).
    bool updaterHasReleaseKey = false;
    // How long one HTTP exchange may take.
    int httpTimeoutMillis = 30000;
    // The program's own settings file (the switches, the plan board); empty:
    // the user's configuration folder.
    std::string noticeSettingsPath;
    // The D-Bus bus the notices go to; empty: the session bus.
    std::string notificationBusAddress;
    // Where the notices' pictures are written; empty: the user's cache folder.
    std::string noticePicturesDirectory;
    // The session's autostart folder; empty: ~/.config/autostart.
    std::string autostartDirectory;
    // Sound and speech for new draws; null: the desktop's own. They must
    // outlive the application.
    platform::Chime* chime = nullptr;
    platform::Announcer* announcer = nullptr;
    // Where the web panel's browser views come from while the panel is shown;
    // null: the web engine's module, loaded from `browserModulePath` (empty:
    // beside the program) the first time the panel is shown. It must outlive
    // the application.
    platform::BrowserEngine* browserEngine = nullptr;
    std::string browserModulePath;
    // Ends the event loop for an orderly end; empty: QCoreApplication::exit.
    std::function<void(int)> leaveEventLoop;
};

class AnalysisWindow;
class PlanBoardWindow;
class TrayNotices;

}  // namespace quorsa::app

namespace quorsa::platform {
class AutostartEntry;
class BrowserEngine;
class BrowserEngineLoader;
class DbusNotifier;
}  // namespace quorsa::platform

namespace quorsa::app {

// Owns every process-wide object of the client, created in start-up order
// and destroyed in reverse, and hands out references to them.
class Application {
public:
    Application(ApplicationOptions options, const platform::TimeSource& time,
                platform::MessageSink& messages, const platform::UrlOpener& opener,
                EndProgram endProgram, LaunchUpdater launch);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Stores the settings and opens the main window. False when start-up
    // ended (the user was told why, or declined an update): the program
    // then ends with exit code 0.
    bool start();

    const AppSettings& settings() const { return m_settings; }
    platform::MainForm* mainForm() const { return m_form.get(); }
    platform::StatusForm* statusForm() const { return m_statusPort.form(); }
    const draws::DrawHistory& history() const { return m_history; }
    const draws::DrawPair& latestPair() const { return m_latestPair; }
    const service::InitRecord& initRecord() const { return m_initRecord; }
    draws::DrawClock& drawClock() { return m_drawClock; }
    draws::PlanView& planView() { return m_planView; }
    plan::PlanEngine& engine() { return m_engine; }
    std::int32_t formulaPeriods() const { return m_formulaPeriods; }
    bool startupComplete() const { return m_startupComplete; }
    SelfUpdate selfUpdate() const { return m_selfUpdate; }
    const std::string& updaterPath() const { return m_updaterPath; }
    const ConfigFile* config() const { return m_config ? &*m_config : nullptr; }
    WindowCommands* commands() const { return m_commands.get(); }
    // Anything that changes the plan or calls the service from a click goes
    // through it, so it never runs inside a fetch or another command.
    CommandGate& commandGate() { return m_gate; }

    // Handlers of the commands that need the toolkit.
    void copyPlan();
    // The close button: hides the window when the program stays in the tray,
    // else ends the program.
    void closeMainWindow();
    // Ends the program (the tray's 退出, or a close that does not hide).
    void quitProgram();
    // The trend chart and plan verdict (title-strip button, Ctrl+T).
    void openAnalysis();
    AnalysisWindow* analysisWindow() const { return m_analysis.get(); }
    TrayNotices* trayNotices() const { return m_tray.get(); }
    // The plan board (title-strip button, tray menu, Ctrl+J); its plans are
    // followed, and bring their notices, whether the window is open or not.
    void openBoard();
    PlanBoardWindow* boardWindow() const { return m_boardWindow.get(); }
    draws::PlanBoard* board() const { return m_board.get(); }
    // Where news beside the window goes (desktop notices, sound, speech);
    // whoever sends some asks trayNotices() whether its switch is on.
    // Null until the window is up.
    platform::DbusNotifier* notifier() const { return m_notifier.get(); }
    platform::Chime* chime() const { return m_chime; }
    platform::Announcer* announcer() const { return m_announcer; }
    // Shows the web panel's page, or only its address (the engine then is
    // never loaded, or its view goes).
    void showWebPanel(bool on);

private:
    bool creationSequence();
    void connectControls();
    void betCountLayout();
    // The analysis button, its shortcut and the tray, beside the window's own
    // controls (analysis_hooks.cpp).
    void attachAnalysis();
    // The tray, notices, sound, speech and the title strip's switches.
    void attachDesktop();
    // Tab goes through every control in reading order, the title strip last.
    void orderFocus();
    void followDraws();
    // The program's own settings file, never "配置.ini".
    QString ownSettingsPath() const;
    // The plan board's button, shortcut and kept plans (board_hooks.cpp).
    void attachBoard();
    // The board's draws: a fetch of the analysis window's size, once.
    void prepareBoard();
    // New draws settled on the board, and the notices its plans ask for.
    void followBoard();
    void keepBoard();

    ApplicationOptions m_options;
    const platform::TimeSource& m_time;
    platform::MessageSink& m_messages;
    const platform::UrlOpener& m_opener;
    EndProgram m_endProgram;
    LaunchUpdater m_launch;

    AppSettings m_settings;
    std::int32_t m_formulaPeriods = 0;
    bool m_startupComplete = false;
    SelfUpdate m_selfUpdate = SelfUpdate::NoReleaseKey;
    // The newest draw the web panel has seen.
    std::string m_panelIssue;

    // Process-wide objects, in start-up order.
    StatusFormPort m_statusPort;
    draws::StatusWindow m_statusWindow;
    StartupSteps m_startupSteps;
    MainFormPort m_windowPort;
    draws::MainView m_mainView;
    service::InitRecord m_initRecord;
    draws::PlanView m_planView;
    platform::HttpClient m_http;
    service::ServiceClient m_client;
    draws::DrawClock m_drawClock;
    draws::DrawPair m_latestPair;
    draws::DrawHistory m_history;
    plan::PlanEngine m_engine;
    std::string m_updaterPath;
    CommandGate m_gate;

    std::optional<ConfigFile> m_config;
    std::string m_workingDirectory;
    std::unique_ptr<WindowCommands> m_commands;
    // Before the form, so it goes after it: the panel's view runs its code.
    std::unique_ptr<platform::BrowserEngineLoader> m_browserLoader;
    std::unique_ptr<platform::MainForm> m_form;
    std::unique_ptr<AnalysisWindow> m_analysis;
    std::unique_ptr<platform::Chime> m_ownChime;
    std::unique_ptr<platform::Announcer> m_ownAnnouncer;
    std::unique_ptr<platform::AutostartEntry> m_autostart;
    std::unique_ptr<platform::DbusNotifier> m_notifier;
    platform::Chime* m_chime = nullptr;
    platform::Announcer* m_announcer = nullptr;
    QString m_busName;
    std::unique_ptr<TrayNotices> m_tray;
    std::unique_ptr<draws::PlanBoard> m_board;
    bool m_boardPrepared = false;
    std::unique_ptr<PlanBoardWindow> m_boardWindow;
};

}  // namespace quorsa::app
