#include "platform/desktop/dbus_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <QVariantMap>

namespace quorsa::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Long enough for a busy service, short enough that a hung one does not keep
// the fallback waiting past the draw.
constexpr int kCallTimeoutMillis = 10000;

QString imageOf(const DbusNotifier::Identity& identity, NoticeKind kind) {
    const QString& path = kind == NoticeKind::Hit    ? identity.hitImage
                          : kind == NoticeKind::Miss ? identity.missImage
                                                     : QString();
    return path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString();
}

}  // namespace

DbusNotifier::DbusNotifier(QDBusConnection bus, Identity identity, Fallback fallback,
                           QObject* parent)
    : QObject(parent),
      m_bus(std::move(bus)),
      m_identity(std::move(identity)),
      m_fallback(std::move(fallback)) {
    if (!m_bus.isConnected())
        return;
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onAction(uint, QString)));
}

void DbusNotifier::notify(const QString& title, const QString& body, NoticeKind kind) {
    const QString summary = noticeSummary(title, kind);
    if (!m_bus.isConnected()) {
        if (m_fallback)
            m_fallback(summary, body, kind);
        return;
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue<uchar>(kind == NoticeKind::Warning ? 2 : 1));
    hints.insert(QStringLiteral("desktop-entry"), m_identity.desktopEntry);
    // The program plays its own sounds, when the player wants them.
    hints.insert(QStringLiteral("suppress-sound"), true);
    const QString image = imageOf(m_identity, kind);
    if (!image.isEmpty())
        hints.insert(QStringLiteral("image-path"), image);

    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << m_identity.appName << m_ids.value(title) << m_identity.appIcon << summary << body
         << QStringList{QStringLiteral("default"), QStringLiteral("显示主窗口")} << hints
         << qint32(0);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMillis), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, title, summary, body, kind] {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError()) {
                    m_ids.remove(title);
                    if (m_fallback)
                        m_fallback(summary, body, kind);
                    return;
                }
                m_ids.insert(title, reply.value());
            });
}

void DbusNotifier::onClosed(uint id, uint) {
    for (auto it = m_ids.begin(); it != m_ids.end();) {
        if (it.value() == id)
            it = m_ids.erase(it);
        else
            ++it;
    }
}

void DbusNotifier::onAction(uint id, const QString&) {
    for (const uint ours : std::as_const(m_ids)) {
        if (ours == id) {
            emit activated();
            return;
        }
    }
}

}  // namespace quorsa::platform
