#include "platform/desktop/autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace quorsa::platform {

AutostartEntry::AutostartEntry(QString directory, QString appId)
    : m_directory(std::move(directory)), m_appId(std::move(appId)) {}

QString AutostartEntry::defaultDirectory() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart"));
}

QString AutostartEntry::path() const {
    return QDir(m_directory).filePath(m_appId + QStringLiteral(".desktop"));
}

bool AutostartEntry::enabled() const {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        if (file.readLine().trimmed() == "Hidden=true")
            return false;
    }
    return true;
}

QString desktopExecArgument(const QString& argument) {
    // Inside double quotes, ", `, $ and \ take a backslash; then the value as
    // a whole is a string, where each backslash is written twice; % is the
    // field-code sign and is doubled.
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

bool AutostartEntry::enable(const QString& program, const QString& workingDirectory,
                            const QString& name) {
    // A line break would start a new key; such a path cannot be written.
    const auto breaks = [](const QString& text) {
        return text.contains(u'\n') || text.contains(u'\r');
    };
    if (breaks(program) || breaks(workingDirectory) || breaks(name))
        return false;
    if (!QDir().mkpath(m_directory))
        return false;
    // In a string value a backslash is written twice.
    const auto stringValue = [](QString text) {
        return text.replace(u'\\', QStringLiteral("\\\\"));
    };
    QString entry = QStringLiteral("[Desktop Entry]\nType=Application\n");
    entry += QStringLiteral("Name=") + stringValue(name) + u'\n';
    entry += QStringLiteral("Icon=") + m_appId + u'\n';
    entry += QStringLiteral("Exec=") + desktopExecArgument(program) + u'\n';
    if (!workingDirectory.isEmpty())
        entry += QStringLiteral("Path=") + stringValue(workingDirectory) + u'\n';
    entry += QStringLiteral("Terminal=false\nX-GNOME-Autostart-enabled=true\n");
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entry.toUtf8());
    return file.commit();
}

bool AutostartEntry::disable() {
    return !QFile::exists(path()) || QFile::remove(path());
}

}  // namespace quorsa::platform
