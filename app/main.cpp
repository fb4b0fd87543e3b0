// The desktop client.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/application.h"
#include "app/updater_image.h"
#include "platform/gui/artwork.h"
#include "platform/gui/own_environment.h"
#include "platform/gui/qt_message_sink.h"
#include "platform/gui/qt_translation.h"
#include "platform/gui/url_opener.h"
#include "platform/gui/web_panel.h"
#include "platform/time_source.h"

int main(int argc, char* argv[]) {
    quorsa::platform::OwnEnvironment own;
    own.setDefault("QT_XCB_GL_INTEGRATION", "none");
    // Read by the web engine when its module is loaded, only while the panel
    // is shown: the program itself links no part of it.
    quorsa::platform::WebPanel::prepareEngine(own);
    // The web engine's module may be loaded after the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qt(argc, argv);
    const quorsa::platform::QtTranslation chinese;
    // The task bar groups the window with the menu entry and shows our icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(QUORSA_APP_ID));
    QApplication::setWindowIcon(quorsa::platform::applicationIcon(QString::fromLatin1(QUORSA_APP_ID)));
    // What the browser and the updater are started with: not our settings.
    const QProcessEnvironment children = own.forChildren();
    quorsa::platform::SystemTime time;
    quorsa::platform::QtMessageSink messages;
    quorsa::platform::UrlOpener opener(children);
    const auto endAtOnce = [](int code) {
        std::fflush(nullptr);
        std::_Exit(code);
    };
    const auto launch = [&children](const std::string& name, const std::string& currentVersion,
                                    const std::string& newVersion, const std::string& updateUrl,
                                    const std::string& exeName) {
        quorsa::app::launchUpdater(children, quorsa::app::updaterImage(), name, currentVersion,
                                   newVersion, updateUrl, exeName);
    };
    quorsa::app::ApplicationOptions options;
    options.updaterHasReleaseKey = QUORSA_SELF_UPDATE != 0;
    quorsa::app::Application application(std::move(options), time, messages, opener, endAtOnce,
                                         launch);
    // A start-up that ended has already told the user why.
    if (!application.start())
        return 0;
    messages.setParent(application.mainForm());
    qt.exec();
    return 0;
}
