#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <vector>

namespace quorsa::testing {

// A D-Bus bus of our own (dbus-daemon from Debian) with nothing on it but
// what a test puts there: no session's services, nothing activatable.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon did not start.
    const QString& address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// A desktop notification service (org.freedesktop.Notifications) that keeps
// every notice it is sent.
class NotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = -1;
        uint id = 0;
    };

    // Connects to `address` and takes the service's name; false when it
    // could not.
    bool start(const QString& address);
    ~NotificationServer() override;

    const std::vector<Notice>& notices() const { return m_notices; }
    // What GetCapabilities answers.
    QStringList capabilities = {QStringLiteral("body"), QStringLiteral("actions"),
                                QStringLiteral("persistence")};

    // What the service does when the player closes a notice or clicks it.
    void closeByPlayer(uint id);
    void click(uint id);

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
    void CloseNotification(uint id);

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& actionKey);

private:
    QString m_name;
    std::vector<Notice> m_notices;
    uint m_next = 1;
};

}  // namespace quorsa::testing
