#pragma once

#include <QDir>
#include <QString>
#include <string>

#include "app/application.h"
#include "tests/app/gui_support.h"

namespace quorsa::testing {

// A client of `service` (a closed port as its second address) that keeps its
// files in `dir`: its settings, its notices' settings under config/.
inline app::ApplicationOptions clientOptions(const DrawServiceProcess& service, const QDir& dir) {
    app::ApplicationOptions o;
    o.addresses = {service.initUrl(),
                   "http://127.0.0.1:" + std::to_string(closedPort()) + "/appinit.php"};
    o.workingDirectory = dir.path().toStdString();
    o.programDirectory = dir.path().toStdString();
    o.noticeSettingsPath = dir.filePath(QStringLiteral("config/通知.ini")).toStdString();
    return o;
}

}  // namespace quorsa::testing
