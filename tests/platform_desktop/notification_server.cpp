/*
 * Provides a private test bus and a fake desktop notification service for the notifier tests.
 * PrivateBus writes a permissive session-bus config into its temporary directory, starts
 * dbus-daemon with it, reads back the printed address, and stops the daemon when destroyed.
 * NotificationServer opens its own named connection to a given address, exports itself at the
 * standard object path and takes the standard service name. Incoming Notify calls are recorded
 * along with the id handed back, and tests drive closes and clicks by emitting the signals a real
 * service would. start must succeed before any call can arrive, and the server drops its
 * connection by name when destroyed.
 */
#include "tests/platform_desktop/notification_server.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>

namespace quorsa::testing {

// Every failure returns early and leaves m_address empty, which address() reports as a daemon that
// did not start.
PrivateBus::PrivateBus() {
    if (!m_dir.isValid())
        return;
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // The bus listens on a socket in the temporary directory and allows every send, eavesdrop and
    // name ownership, so a test can take the notification name freely.
    file.write(QStringLiteral(
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                   "<auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                   .arg(m_dir.path())
                   .toUtf8());
    file.close();
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(10000))
        return;
    QByteArray out;
    // With --print-address the daemon writes its address followed by a newline; reading goes on
    // until that newline arrives or 30 seconds pass with no new output.
    while (!out.contains('\n') && m_daemon.waitForReadyRead(30000))
        out += m_daemon.readAllStandardOutput();
    m_address = QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
}

PrivateBus::~PrivateBus() {
    // Asks the daemon to stop first and kills it only if it outlasts 5 seconds, then waits again
    // so no process is left behind.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool NotificationServer::start(const QString& address) {
    // The object's address makes the connection name unique per server, so two servers never share
    // one Qt connection.
    m_name = QStringLiteral("notification-server-%1").arg(quintptr(this));
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_name);
    return bus.isConnected() &&
           bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
           bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

NotificationServer::~NotificationServer() {
    if (!m_name.isEmpty())
        QDBusConnection::disconnectFromBus(m_name);
}

uint NotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                const QString& summary, const QString& body,
                                const QStringList& actions, const QVariantMap& hints,
                                int expireTimeout) {
    // The specification: a replaced notice keeps its id.
    const uint id = replacesId != 0 ? replacesId : m_next++;
    // Both the requested replacesId and the id handed back are recorded so tests can check
    // replacement; m_next starts at 1, so a new notice never gets 0, the value that means
    // "replaces nothing".
    m_notices.push_back(
        {appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    return id;
}

QStringList NotificationServer::GetCapabilities() {
    return capabilities;
}

QString NotificationServer::GetServerInformation(QString& vendor, QString& version,
                                                 QString& specVersion) {
    vendor = QStringLiteral("tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("notification-server");
}

void NotificationServer::CloseNotification(uint id) {
    // Reason 3 in the notification specification means closed by a call to CloseNotification.
    emit NotificationClosed(id, 3);
}

void NotificationServer::closeByPlayer(uint id) {
    // Reason 2 means dismissed by the user.
    emit NotificationClosed(id, 2);
}

void NotificationServer::click(uint id) {
    emit ActionInvoked(id, QStringLiteral("default"));
}

}  // namespace quorsa::testing
