#pragma once

#include <QString>

namespace quorsa::platform {

// The program's entry in the folder the desktop session starts programs from
// (XDG autostart): present, the session starts the program at log-in.
class AutostartEntry {
public:
    // `directory`: the autostart folder; `appId`: the desktop entry's id,
    // which names the file.
    AutostartEntry(QString directory, QString appId);

    // $XDG_CONFIG_HOME/autostart (~/.config/autostart).
    static QString defaultDirectory();

    QString path() const;
    // The entry is there and not switched off (Hidden=true).
    bool enabled() const;
    // Writes an entry that starts `program` in `workingDirectory`, shown as
    // `name` with the icon `appId`. False when it could not be written.
    bool enable(const QString& program, const QString& workingDirectory, const QString& name);
    // Removes the entry; true when none is left.
    bool disable();

private:
    QString m_directory;
    QString m_appId;
};

// One argument of a desktop entry's Exec key, quoted and escaped so the
// session runs exactly `argument`.
QString desktopExecArgument(const QString& argument);

}  // namespace quorsa::platform
