#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/desktop/desktop_outlets.h"

namespace quorsa::platform {

// Notices through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), so they come with or
// without a tray icon. They never expire by themselves; each title keeps one
// notice, which the next one of that title replaces. Without a service on the
// bus (or without a bus) the fallback shows the notice instead. Bodies are
// text: a service that reads markup in them gets it escaped, so a link in a
// draw service's words opens nothing.
class DbusNotifier final : public QObject, public Notifier {
    Q_OBJECT
public:
    struct Identity {
        // The application name the service groups notices under.
        QString appName;
        // The program's icon: a theme name or a file's path.
        QString appIcon;
        // The desktop entry's id without ".desktop".
        QString desktopEntry;
        // A picture for a hit and one for a miss (file paths; may be empty).
        QString hitImage;
        QString missImage;
    };
    using Fallback = std::function<void(const QString& summary, const QString& body, NoticeKind)>;

    DbusNotifier(QDBusConnection bus, Identity identity, Fallback fallback,
                 QObject* parent = nullptr);

    void notify(const QString& title, const QString& body, NoticeKind kind) override;

    // The service's id of the notice shown under `title`; 0 when none is.
    uint shownId(const QString& title) const { return m_ids.value(title); }

signals:
    // The player clicked one of our notices.
    void activated();

private slots:
    void onClosed(uint id, uint reason);
    void onAction(uint id, const QString& action);

private:
    struct Pending {
        QString title;
        QString body;
        NoticeKind kind;
    };
    void send(const QString& title, const QString& body, NoticeKind kind);
    void onCapabilities(const std::optional<QStringList>& capabilities);

    QDBusConnection m_bus;
    Identity m_identity;
    Fallback m_fallback;
    QHash<QString, uint> m_ids;
    // Whether the service reads markup in bodies; asked once, before the
    // first notice, which waits in m_pending until the answer.
    enum class Markup { Unknown, Asking, Read, Shown } m_markup = Markup::Unknown;
    std::vector<Pending> m_pending;
};

}  // namespace quorsa::platform
