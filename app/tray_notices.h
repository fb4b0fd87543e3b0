#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "draws/draw_record.h"
#include "platform/desktop/desktop_outlets.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace quorsa::platform {
class AutostartEntry;
}

namespace quorsa::app {

// The program's life beside its window: the tray icon (the newest draw and
// the countdown in its tool tip, a menu), and for every new draw a notice, a
// sound and a spoken line, each with a switch. The switches live in a
// settings file of their own, never in "配置.ini", whose keys other programs
// read. Without a tray there is no icon, and nothing may hide the window for
// good: closing it still ends the program.
class TrayNotices final : public QObject {
    Q_OBJECT
public:
    // What a new draw tells.
    struct DrawNews {
        QString title;  // names the plan; one notice per title
        QString body;
        platform::NoticeKind kind = platform::NoticeKind::Info;
        QString spoken;  // empty: nothing is read out
    };
    struct Hooks {
        // The main window the menu shows and closing hides.
        QWidget* window = nullptr;
        std::function<DrawNews(const draws::DrawRecord&)> news;
        std::function<void()> openAnalysis;
        // Ends the program.
        std::function<void()> quit;
        std::function<void()> openBoard;
    };
    // Where the news goes; a null outlet is skipped.
    struct Outlets {
        platform::Notifier* notifier = nullptr;
        platform::Chime* chime = nullptr;
        platform::Announcer* announcer = nullptr;
        platform::AutostartEntry* autostart = nullptr;
        // What the autostart entry starts, where, and under which name.
        QString program;
        QString workingDirectory;
        QString programName;
    };
    enum class Switch { Notices, Sound, Speech, StayInTray, StartHidden, WebPanel };

    // `settingsPath`: the INI file that keeps the switches.
    TrayNotices(Hooks hooks, Outlets outlets, QString settingsPath, QObject* parent = nullptr);
    ~TrayNotices() override;

    // The default settings file: "通知.ini" in the user's configuration folder.
    static QString defaultSettingsPath();

    // The newest draw and the countdown text, on every tick.
    void update(const draws::DrawRecord& newest, const QString& countdown);

    bool isOn(Switch which) const;
    void setOn(Switch which, bool on);
    bool autostartOn() const;
    // False when the entry could not be written or removed.
    bool setAutostartOn(bool on);

    // A tray host shows our icon now.
    bool hasTray() const;
    // Closing the main window hides it instead of ending the program.
    bool holdsOnClose() const;
    // The main window stays hidden at start.
    bool startsHidden() const;
    // From now on closing the window ends the program.
    void setLeaving() { m_leaving = true; }

    // The tray icon's menu, and the switches alone (for the title strip).
    QMenu* trayMenu() const { return m_menu.get(); }
    QMenu* switchMenu() const { return m_switchMenu.get(); }
    QAction* action(Switch which) const;

    void showWindow();
    // The tray's balloon: where notices go without a notification service.
    void showBalloon(const QString& summary, const QString& body, platform::NoticeKind kind);

    QString toolTip() const { return m_toolTip; }
    // The bodies of the notices sent so far, for whoever wants to look.
    const QStringList& shown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();

    Hooks m_h;
    Outlets m_out;
    QString m_settingsPath;
    std::array<bool, 6> m_on{};
    bool m_leaving = false;
    std::string m_lastIssue;
    QString m_toolTip;
    QStringList m_shown;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QMenu> m_switchMenu;
    std::array<QAction*, 6> m_actions{};
    QAction* m_autostart = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_tray;
};

}  // namespace quorsa::app
