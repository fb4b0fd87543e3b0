/*
 * Reads and writes the plan board's plans as one INI array under "planBoard/plans" in the given
 * settings file. Loading caps how many entries it reads, turns a periods value that is not a
 * number into 0, and treats a missing notify as false. Saving replaces the whole array, creates
 * the file's folder first, and returns whether QSettings reported no error.
 */
#include "app/board_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>

namespace quorsa::app {
namespace {

constexpr auto kArray = "planBoard/plans";

std::string str(const QVariant& value) {
    return value.toString().toStdString();
}

}  // namespace

std::vector<draws::BoardPlan> loadBoardPlans(const QString& settingsPath) {
    QSettings settings(settingsPath, QSettings::IniFormat);
    // An edited file may claim any count; more than a full board is read as one.
    const int size = std::min(settings.beginReadArray(QLatin1String(kArray)),
                              int(draws::PlanBoard::kMaxPlans) * 2);
    std::vector<draws::BoardPlan> plans;
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        bool ok = false;
        const int periods = settings.value(QStringLiteral("periods")).toInt(&ok);
        plans.push_back({str(settings.value(QStringLiteral("kind"))),
                         str(settings.value(QStringLiteral("name"))), ok ? periods : 0,
                         settings.value(QStringLiteral("notify"), false).toBool()});
    }
    settings.endArray();
    return plans;
}

bool saveBoardPlans(const QString& settingsPath, const std::vector<draws::BoardPlan>& plans) {
    // The folder is created first so that QSettings can write a file whose directory does not
    // exist yet.
    QDir().mkpath(QFileInfo(settingsPath).absolutePath());
    QSettings settings(settingsPath, QSettings::IniFormat);
    // The old array is removed first, so entries beyond the new count left by a longer saved list
    // do not linger.
    settings.remove(QLatin1String(kArray));
    settings.beginWriteArray(QLatin1String(kArray), int(plans.size()));
    for (std::size_t i = 0; i < plans.size(); ++i) {
        settings.setArrayIndex(int(i));
        settings.setValue(QStringLiteral("kind"), QString::fromStdString(plans[i].kind));
        settings.setValue(QStringLiteral("name"), QString::fromStdString(plans[i].name));
        settings.setValue(QStringLiteral("periods"), plans[i].periods);
        settings.setValue(QStringLiteral("notify"), plans[i].notify);
    }
    settings.endArray();
    // sync writes to disk now, so status() reflects this save.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace quorsa::app
