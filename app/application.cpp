/*
 * Builds the main form and ties it to the settings, the service client, the draw clock, the plan
 * engine and the windows hung on them. The constructor only wires members together. start() stores
 * the settings, makes the form and runs creationSequence(): it reads the saved period count, makes
 * the window commands, connects the controls, then runs the startup steps that connect and load
 * draws. Only then are the analysis, desktop and board parts attached and the focus order set.
 * After that the countdown timer drives most of the work. The destructor removes the windows
 * before the form and the commands their handlers call.
 */
#include "app/application.h"

#include "app/analysis_window.h"
#include "app/plan_board_window.h"
#include "app/tray_notices.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QIntValidator>
#include <QPalette>
#include <QPoint>
#include <QShortcut>

#include "platform/desktop/autostart.h"
#include "platform/desktop/dbus_notifier.h"
#include "platform/files.h"
#include "platform/gui/browser_loader.h"
#include "platform/gui/qt_message_sink.h"
#include "platform/installed_copy.h"
#include "platform/text.h"

namespace quorsa::app {

namespace {
QString qs(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
}  // namespace

Application::Application(ApplicationOptions options, const platform::TimeSource& time,
                         platform::MessageSink& messages, const platform::UrlOpener& opener,
                         EndProgram endProgram, LaunchUpdater launch)
    : m_options(std::move(options)),
      m_time(time),
      m_messages(messages),
      m_opener(opener),
      m_endProgram(std::move(endProgram)),
      m_launch(std::move(launch)),
      m_statusPort([this] {
          // Closing the wait window ends the program at once.
          if (m_endProgram)
              m_endProgram(0);
      }),
      m_statusWindow(m_statusPort),
      m_startupSteps({m_settings, m_options.addresses, m_client, m_initRecord, m_statusWindow,
                      m_mainView, m_planView, m_engine, m_drawClock, m_history, m_formulaPeriods,
                      m_messages, m_launch, m_endProgram, m_selfUpdate}),
      m_mainView(m_windowPort),
      m_planView(m_engine, m_history, m_settings.betPlanPrefix, m_formulaPeriods),
      m_http(m_options.httpTimeoutMillis),
      m_client(m_http, time),
      m_drawClock(m_client, time),
      m_engine(messages) {
    // An empty option means the program's own directory.
    const std::string programDir = m_options.programDirectory.empty() ? platform::programDirectory()
                                                                      : m_options.programDirectory;
    m_updaterPath = initUpdaterPath(programDir);
    // An installed copy wins over an offered update, even when the options carry a release key.
    if (platform::isInstalledCopy(programDir, platform::programPath()))
        m_selfUpdate = SelfUpdate::InstalledCopy;
    else if (m_options.updaterHasReleaseKey)
        m_selfUpdate = SelfUpdate::Offered;
}

Application::~Application() {
    // The windows go first: their handlers reach everything below them.
    m_boardWindow.reset();
    m_analysis.reset();
    m_tray.reset();
    m_notifier.reset();
    // The bus link is closed only when a name was set.
    if (!m_busName.isEmpty())
        QDBusConnection::disconnectFromBus(m_busName);
    // The form goes before the commands, which stay alive until last.
    m_form.reset();
    m_commands.reset();
}

bool Application::start() {
    m_settings =
        storeSettings(m_options.softwareName, m_options.programFileName, m_options.applicationId,
                      m_options.planKind, m_options.programVersion, "", false, m_messages);
    m_form = std::make_unique<platform::MainForm>(m_opener);
    // The window port points at the form during startup. On failure it is cleared before the form
    // is destroyed, so it never points at a freed form.
    m_windowPort.attach(m_form.get());
    if (!creationSequence()) {
        m_windowPort.attach(nullptr);
        m_form.reset();
        return false;
    }
    return true;
}

bool Application::creationSequence() {
    platform::MainForm& form = *m_form;
    const std::string dir = m_options.workingDirectory.empty() ? platform::currentDirectory()
                                                               : m_options.workingDirectory;
    m_workingDirectory = dir;
    // The config file lives in the working directory and is named from the software name; the file
    // is then marked hidden.
    m_config.emplace(dir, m_settings.softwareName);
    platform::setHiddenAttribute(m_config->path());

    const std::int32_t n = platform::leadingInt(m_config->readConfig(kKeyFormulaPeriods, "3"));
    QComboBox* combo = form.periodCombo();
    // A saved count n becomes item n-1 when it is in range; otherwise nothing is selected.
    combo->setCurrentIndex(n >= 1 && n <= combo->count() ? n - 1 : -1);
    form.historyList()->clear();
    // The index plus one becomes the period count: a saved "2" gives 2, while a saved "9" with
    // three items gives index -1 and so 0.
    m_formulaPeriods = combo->currentIndex() + 1;

    // The commands must exist before connectControls(), whose handlers hold a reference to them.
    m_commands = std::make_unique<WindowCommands>(
        WindowCommands::Context{m_settings, m_mainView, m_windowPort, m_planView, m_drawClock,
                                m_latestPair, m_history, m_formulaPeriods, m_messages, m_gate},
        *m_config);
    connectControls();

    m_statusWindow.show("正在连接服务器……");
    form.setWindowTitle(qs(m_settings.softwareName));
    form.titleLabel()->setText(qs(m_settings.softwareName));

    // A failed startup step returns false, and start() then drops the form.
    if (!m_startupSteps.connectAndCheck(m_windowPort, m_windowPort))
        return false;
    if (!m_startupSteps.loadDrawData(m_windowPort))
        return false;
    m_mainView.setTimersRunning(false);
    m_startupComplete = true;
    form.webPanel()->setRedirectLinks(true);
    m_statusWindow.close();
    betCountLayout();
    // These run only after startup succeeded. The tray is made here, before it is asked below
    // whether the window starts hidden.
    attachAnalysis();
    attachDesktop();
    attachBoard();
    orderFocus();
    // Only a tray icon can bring back a window that starts hidden.
    if (m_tray && m_tray->startsHidden())
        return true;
    form.show();
    form.activateWindow();
    form.raise();
    return true;
}

void Application::connectControls() {
    platform::MainForm& form = *m_form;
    WindowCommands& commands = *m_commands;
    QObject::connect(form.closeButton(), &QAbstractButton::clicked, &form,
                     [this] { closeMainWindow(); });
    QObject::connect(form.minimiseButton(), &QAbstractButton::clicked, &form,
                     [&form] { form.showMinimized(); });
    QObject::connect(form.periodSwitchButton(), &QAbstractButton::clicked, &form,
                     [&commands] { commands.switchPeriods(); });
    QObject::connect(form.clearPlanButton(), &QAbstractButton::clicked, &form,
                     [&commands] { commands.clearPlan(); });
    QObject::connect(form.copyButton(), &QAbstractButton::clicked, &form, [this] { copyPlan(); });
    // Ctrl+C with nothing selected copies the plan as the button does, from
    // the plan box and from anywhere else in the window.
    QObject::connect(form.planBox(), &platform::PlanTextBox::copyAllRequested, &form,
                     [this] { copyPlan(); });
    auto* copyKey = new QShortcut(QKeySequence::Copy, &form);
    QObject::connect(copyKey, &QShortcut::activated, &form, [this] { copyPlan(); });
    // The slider and the edit mirror each other: the slider writes its position as text, and the
    // edit writes its leading integer back when it loses focus.
    QObject::connect(
        form.betCountSlider(), &platform::ImageSlider::positionChanged, &form,
        [&form](int position) { form.betCountEdit()->setText(QString::number(position)); });
    QObject::connect(form.betCountEdit(), &platform::NumberEdit::focusLost, &form, [&form] {
        form.betCountSlider()->setPosition(
            platform::leadingInt(form.betCountEdit()->text().toStdString()));
    });
    QObject::connect(form.betCountApplyButton(), &QAbstractButton::clicked, &form,
                     [&commands] { commands.applyBetCount(); });
    QObject::connect(form.countdownTimer(), &QTimer::timeout, &form,
                     [&commands] { commands.countdownTick(); });
    // After the tick: a panel whose renderer ended comes back with the next draw.
    QObject::connect(form.countdownTimer(), &QTimer::timeout, &form, [this] {
        // The panel is restored once for each new newest issue; m_panelIssue remembers which issue
        // was last handled.
        if (m_history.empty() || m_history.front().fullIssue() == m_panelIssue)
            return;
        m_panelIssue = m_history.front().fullIssue();
        m_form->webPanel()->restore();
    });
}

void Application::orderFocus() {
    platform::MainForm& form = *m_form;
    // The plan and its commands, the history, the panel, then the title
    // strip left to right. Hidden controls (the bet-count panel in this
    // build) are passed over.
    QWidget* order[] = {form.planBox(),
                        form.periodCombo(),
                        form.periodSwitchButton(),
                        form.betCountSlider(),
                        form.betCountEdit(),
                        form.betCountApplyButton(),
                        form.clearPlanButton(),
                        form.copyButton(),
                        form.historyList(),
                        form.webPanel()->addressLink(),
                        form.findChild<QWidget*>(QStringLiteral("按钮_计划板")),
                        form.findChild<QWidget*>(QStringLiteral("按钮_设置")),
                        form.findChild<QWidget*>(QStringLiteral("按钮_走势分析")),
                        form.minimiseButton(),
                        form.closeButton()};
    // Widgets that are null, such as a title button findChild did not find, are skipped, and the
    // next widget that exists links to the one before.
    QWidget* before = nullptr;
    for (QWidget* widget : order) {
        if (widget == nullptr)
            continue;
        if (before != nullptr)
            QWidget::setTabOrder(before, widget);
        before = widget;
    }
    form.planBox()->setFocus();
}

void Application::copyPlan() {
    platform::MainForm& form = *m_form;
    QApplication::clipboard()->setText(form.planBox()->planText());
    const platform::SuperButton* button = form.copyButton();
    // The tip sits at the top centre of the copy button: with the form at x 100 and a 60 pixel
    // wide button at x 200, x is 330.
    const int x = static_cast<int>(form.x() + button->x() + button->width() / 2.0);
    const int y = form.y() + button->y();
    form.balloonTip()->showAt(QPoint(x, y), QStringLiteral("已复制到剪辑版"));
}

void Application::closeMainWindow() {
    // While the tray holds the program on close, closing only hides the form.
    if (m_tray && m_tray->holdsOnClose()) {
        m_form->hide();
        return;
    }
    quitProgram();
}

void Application::quitProgram() {
    if (m_tray)
        m_tray->setLeaving();
    if (m_form)
        m_form->close();
    // A given leaveEventLoop takes the place of QCoreApplication::exit.
    if (m_options.leaveEventLoop)
        m_options.leaveEventLoop(0);
    else
        QCoreApplication::exit(0);
}

void Application::betCountLayout() {
    // The bet-count panel is laid out only when a bet plan prefix is set.
    if (m_settings.betPlanPrefix.empty())
        return;
    platform::MainForm& form = *m_form;
    form.useBetCountBackground(true);
    QWidget* panel = form.betCountPanel();
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 255));
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    panel->show();
    QWidget* box = form.planBox();
    panel->move(box->x(), box->y());
    // The plan box moves down by the panel's height plus 11 and shrinks by the same amount, so its
    // bottom edge stays put. A box at y 50, 300 high, under a 40 pixel panel becomes y 101, 249
    // high.
    const int shift = panel->height() + 11;
    box->setGeometry(box->x(), panel->y() + shift, box->width(), box->height() - shift);

    platform::ImageSlider* slider = form.betCountSlider();
    slider->setRange(m_settings.betCountMin, m_settings.betCountMax);
    // The validator is found by its object name; when there is none, only the slider is limited.
    if (auto* range =
            form.betCountEdit()->findChild<QIntValidator*>(QStringLiteral("betCountRange"))) {
        range->setRange(m_settings.betCountMin, m_settings.betCountMax);
    }
    slider->setPosition(m_settings.betCountMin);
    // The saved count is read as its leading integer, with the default from betCountDefault() when
    // nothing is stored.
    slider->setPosition(
        platform::leadingInt(m_config->readConfig(kKeyBetCount, betCountDefault(m_settings))));
    // The plan view takes the slider's position, read back after the slider has been set.
    m_planView.setBetCount(slider->position());
}

}  // namespace quorsa::app
