/*
 * Runs the program's tray side. The constructor reads the six switches from their own INI file,
 * builds one set of checkable actions shared by the tray menu and the switch menu, watches the
 * main window's close events and shows the tray icon. Every toggle goes through setOn, which keeps
 * m_on, the action and the file in step. update is fed on each tick: it refreshes the tool tip
 * and, once per new issue after the first one seen, hands the news hook's result to whichever of
 * the notifier, chime and announcer their switches allow. m_leaving is set by the menu's quit, by
 * a window-manager close or by setLeaving; from then on closes are let through.
 */
#include "app/tray_notices.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QWidget>

#include "platform/desktop/autostart.h"

namespace quorsa::app {
namespace {

using platform::NoticeKind;

// One row per Switch: the INI key, the value used when the file lacks that key, and the menu
// caption and tool tip. A Switch cast to an index finds its row here, so a new switch needs a row
// at the matching place and larger m_on and m_actions arrays.
struct SwitchInfo {
    const char* key;
    bool byDefault;
    const char* caption;
    const char* toolTip;
};

// In the order of TrayNotices::Switch.
constexpr SwitchInfo kSwitches[] = {
    {"notices/newDraw", true, "新开奖提醒", "每期开奖后在桌面通知开奖号码与计划中挂"},
    {"notices/sound", true, "开奖提示音", "每期开奖时响一声；计划中与计划挂的声音不同"},
    {"notices/speech", false, "语音播报", "每期开奖后朗读期号、号码、和值、单双与计划中挂"},
    {"window/stayInTray", false, "关闭窗口时留在托盘",
     "关闭主窗口后程序留在托盘，照常提醒开奖；从托盘菜单“退出”结束程序。"
     "没有系统托盘时，关闭窗口仍会退出程序"},
    {"window/startHidden", false, "启动时隐藏到托盘",
     "启动时只显示托盘图标，不显示主窗口；没有系统托盘时仍显示主窗口"},
    {"window/webPanel", true, "显示网页面板",
     "在主窗口右侧显示网页面板。关闭后不加载网页引擎，程序少占许多内存；"
     "面板处只留网页地址，点击后在浏览器中打开"},
};

// Indexes by the enum's underlying value, e.g. Switch::Speech finds row 2.
const SwitchInfo& info(TrayNotices::Switch which) {
    return kSwitches[static_cast<std::size_t>(which)];
}

// Converts using the string's own length, so nothing depends on a terminating null.
QString qs(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

// The folder may not exist yet; setOn creates it before the first write.
QString TrayNotices::defaultSettingsPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("通知.ini"));
}

TrayNotices::TrayNotices(Hooks hooks, Outlets outlets, QString settingsPath, QObject* parent)
    : QObject(parent),
      m_h(std::move(hooks)),
      m_out(std::move(outlets)),
      m_settingsPath(std::move(settingsPath)) {
    // Read only here; after this m_on is what counts and the file is only written. A missing file
    // or key yields byDefault.
    const QSettings settings(m_settingsPath, QSettings::IniFormat);
    for (std::size_t i = 0; i < m_on.size(); ++i)
        m_on[i] = settings.value(QLatin1String(kSwitches[i].key), kSwitches[i].byDefault).toBool();
    // The menus come after m_on so the actions start checked as stored, and before the icon so the
    // icon can take m_menu as its context menu.
    buildMenus();
    // The filter is how a close of the main window reaches eventFilter; the destructor removes it
    // again.
    if (m_h.window != nullptr)
        m_h.window->installEventFilter(this);
    // Made even without a tray: a tray host that comes up later (a session's
    // panel after the programs it autostarts) still gets the icon.
    m_tray = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A single or double click shows the window; other activations are left to the
                // context menu.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    showWindow();
            });
    m_tray->show();
}

TrayNotices::~TrayNotices() {
    if (m_h.window != nullptr)
        m_h.window->removeEventFilter(this);
}

// Both menus hold the very same switch actions, so checking one in the title strip's menu shows in
// the tray menu too; the tray menu adds show, analysis, board and quit around them.
void TrayNotices::buildMenus() {
    m_menu = std::make_unique<QMenu>();
    m_switchMenu = std::make_unique<QMenu>();
    for (QMenu* menu : {m_menu.get(), m_switchMenu.get()}) {
        menu->setToolTipsVisible(true);
        menu->setObjectName(menu == m_menu.get() ? QStringLiteral("菜单_托盘")
                                                 : QStringLiteral("菜单_设置"));
    }

    QAction* show = m_menu->addAction(QStringLiteral("显示主窗口"));
    connect(show, &QAction::triggered, this, [this] { showWindow(); });
    QAction* analysis = m_menu->addAction(QStringLiteral("走势分析"));
    connect(analysis, &QAction::triggered, this, [this] {
        if (m_h.openAnalysis)
            m_h.openAnalysis();
    });
    QAction* board = m_menu->addAction(QStringLiteral("计划板"));
    connect(board, &QAction::triggered, this, [this] {
        if (m_h.openBoard)
            m_h.openBoard();
    });
    m_menu->addSeparator();

    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        const auto which = static_cast<Switch>(i);
        auto* action = new QAction(QString::fromUtf8(kSwitches[i].caption), this);
        action->setToolTip(QString::fromUtf8(kSwitches[i].toolTip));
        action->setCheckable(true);
        // Checked before the toggled connection exists, so building the menus writes nothing back
        // to the file.
        action->setChecked(m_on[i]);
        connect(action, &QAction::toggled, this, [this, which](bool on) { setOn(which, on); });
        m_actions[i] = action;
        // The separator before StayInTray splits the per-draw switches from the window switches in
        // both menus.
        if (which == Switch::StayInTray) {
            m_menu->addSeparator();
            m_switchMenu->addSeparator();
        }
        m_menu->addAction(action);
        m_switchMenu->addAction(action);
    }
    m_autostart = new QAction(QStringLiteral("登录桌面时自动启动"), this);
    m_autostart->setToolTip(QStringLiteral("登录桌面时自动启动本程序（桌面的自动启动项）"));
    m_autostart->setCheckable(true);
    // With no autostart outlet the action stays in the menus but disabled and unchecked.
    m_autostart->setEnabled(m_out.autostart != nullptr);
    m_autostart->setChecked(autostartOn());
    // Uses triggered, not toggled, so this class's own setChecked calls never write the entry;
    // when writing fails, the check goes back to what the entry really holds.
    connect(m_autostart, &QAction::triggered, this, [this](bool on) {
        if (!setAutostartOn(on))
            m_autostart->setChecked(autostartOn());
    });
    m_menu->addAction(m_autostart);
    m_switchMenu->addAction(m_autostart);
    // Someone else may have removed the entry meanwhile.
    for (QMenu* menu : {m_menu.get(), m_switchMenu.get()})
        connect(menu, &QMenu::aboutToShow, this, [this] { m_autostart->setChecked(autostartOn()); });

    m_menu->addSeparator();
    QAction* quit = m_menu->addAction(QStringLiteral("退出"));
    connect(quit, &QAction::triggered, this, [this] {
        // Set before the hook, so if quitting closes the window, eventFilter lets that close
        // through instead of hiding it in the tray.
        m_leaving = true;
        if (m_h.quit)
            m_h.quit();
    });
}

QAction* TrayNotices::action(Switch which) const {
    return m_actions[static_cast<std::size_t>(which)];
}

bool TrayNotices::isOn(Switch which) const {
    return m_on[static_cast<std::size_t>(which)];
}

// m_on is set first, so the toggled signal raised by setChecked re-enters setOn with the action
// already matching, and it stops there. The settings are synced at once, so the file holds the
// change as soon as this returns.
void TrayNotices::setOn(Switch which, bool on) {
    m_on[static_cast<std::size_t>(which)] = on;
    QAction* a = action(which);
    if (a != nullptr && a->isChecked() != on)
        a->setChecked(on);
    QDir().mkpath(QFileInfo(m_settingsPath).absolutePath());
    QSettings settings(m_settingsPath, QSettings::IniFormat);
    settings.setValue(QLatin1String(info(which).key), on);
    settings.sync();
}

// Asks the entry each time instead of caching, since the entry can change outside the program.
bool TrayNotices::autostartOn() const {
    return m_out.autostart != nullptr && m_out.autostart->enabled();
}

bool TrayNotices::setAutostartOn(bool on) {
    if (m_out.autostart == nullptr)
        return false;
    const bool done = on ? m_out.autostart->enable(m_out.program, m_out.workingDirectory,
                                                   m_out.programName)
                         : m_out.autostart->disable();
    // Re-reads the real state, so the check mark follows the entry even when the write failed.
    if (m_autostart != nullptr)
        m_autostart->setChecked(autostartOn());
    return done;
}

bool TrayNotices::hasTray() const {
    // The host's presence is checked on every call, so a tray panel that comes up later counts as
    // soon as it is there.
    return m_tray != nullptr && QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayNotices::holdsOnClose() const {
    // Once leaving has begun the window is never held, whatever the switch says.
    return hasTray() && isOn(Switch::StayInTray) && !m_leaving;
}

bool TrayNotices::startsHidden() const {
    // Without a live tray host the window is shown at start even with the switch on, so it cannot
    // be lost.
    return hasTray() && isOn(Switch::StartHidden);
}

void TrayNotices::showWindow() {
    if (m_h.window == nullptr)
        return;
    m_h.window->showNormal();
    m_h.window->raise();
    m_h.window->activateWindow();
}

void TrayNotices::showBalloon(const QString& summary, const QString& body, NoticeKind kind) {
    // Does nothing without a tray host; only Warning gets the warning icon, every other kind shows
    // as information.
    if (!hasTray())
        return;
    // 0: until the player clicks it, where the tray lets us choose.
    m_tray->showMessage(summary, body,
                        kind == NoticeKind::Warning ? QSystemTrayIcon::Warning
                                                    : QSystemTrayIcon::Information,
                        0);
}

bool TrayNotices::eventFilter(QObject* watched, QEvent* event) {
    // Only a Close of the main window before leaving is handled; any other event or object passes
    // untouched.
    if (watched == m_h.window && event->type() == QEvent::Close && !m_leaving) {
        if (holdsOnClose()) {
            // Ignoring the event and returning true keeps the window alive; it is only hidden and
            // comes back through showWindow.
            event->ignore();
            m_h.window->hide();
            return true;
        }
        // A close from the window manager ends the program as the close
        // button does.
        m_leaving = true;
        if (m_h.quit)
            m_h.quit();
    }
    // When the program is ending, the close goes on to the window as usual.
    return QObject::eventFilter(watched, event);
}

void TrayNotices::update(const draws::DrawRecord& newest, const QString& countdown) {
    const QString toolTip = QStringLiteral("第%1期 %2\n开奖剩余时间：%3")
                                .arg(qs(newest.issueSeq), qs(newest.numbers), countdown);
    // Each tick asks; the tray hears only of a change.
    if (toolTip != m_toolTip) {
        m_toolTip = toolTip;
        if (m_tray)
            m_tray->setToolTip(m_toolTip);
    }
    // The first call with numbers only records the issue; a later call with a different full issue
    // sends news. A record with empty numbers is neither announced nor recorded, so its issue is
    // announced once its numbers arrive.
    const std::string issue = newest.fullIssue();
    if (issue == m_lastIssue || newest.numbers.empty())
        return;
    // The draw at start is no news.
    const bool first = m_lastIssue.empty();
    m_lastIssue = issue;
    if (first)
        return;
    // Without a news hook: a fixed title, the issue as body, Info kind and no spoken line.
    const DrawNews news =
        m_h.news ? m_h.news(newest) : DrawNews{QStringLiteral("新开奖"), qs(issue), {}, {}};
    if (isOn(Switch::Notices)) {
        // The body is kept whenever notices are on, even with no notifier outlet.
        m_shown.push_back(news.body);
        if (m_out.notifier != nullptr)
            m_out.notifier->notify(news.title, news.body, news.kind);
    }
    if (isOn(Switch::Sound) && m_out.chime != nullptr)
        m_out.chime->play(news.kind);
    // Speech needs the switch, an announcer and a non-empty spoken line.
    if (isOn(Switch::Speech) && m_out.announcer != nullptr && !news.spoken.isEmpty())
        m_out.announcer->say(news.spoken);
}

}  // namespace quorsa::app
