// The updater: started by the client with five parameters (software name,
// current version, new version, package address, program file name), it
// replaces the program beside it with the package its signed manifest
// describes and starts it.
#include <QApplication>
#include <QFileInfo>
#ifdef QUORSA_UNATTENDED_BUILD
#include <QTimer>
#endif

#include <cstdio>

#include "updater/build_settings.h"
#include "updater/embedded_key.h"
#include "updater/update_session.h"
#include "updater/updater_window.h"

namespace {

constexpr int kExitFailure = 1;

#ifdef QUORSA_TEST_BUILD
constexpr bool kTestBuild = true;
#else
constexpr bool kTestBuild = false;
#endif

}  // namespace

int main(int argc, char** argv) {
    using namespace quorsa::updater;

    QApplication app(argc, argv);
    // The window's close button cancels the update; the update decides when to end.
    app.setQuitOnLastWindowClosed(false);

    QStringList params = app.arguments().mid(1);
    std::chrono::milliseconds deadline = UpdaterSettings{}.downloadDeadline;
#ifdef QUORSA_TEST_BUILD
    // Tests shorten the download deadline instead of waiting minutes; the
    // shipped program takes no switch.
    const QString deadlineSwitch = QStringLiteral("--test-deadline-ms=");
    if (!params.isEmpty() && params.front().startsWith(deadlineSwitch)) {
        deadline =
            std::chrono::milliseconds(params.takeFirst().mid(deadlineSwitch.size()).toLongLong());
    }
#endif

    const QString updaterFileName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    UpdateRequest request;
    QString error;
    const bool valid = parseRequest(params, updaterFileName, request, error);

    UpdaterWindow window(valid ? request.softwareName : updaterFileName,
                         valid ? request.currentVersion : QString(),
                         valid ? request.newVersion : QString());
    window.show();

    bool updated = false;
    if (valid) {
        const std::string_view key = embeddedPublicKeyPem();
        UpdaterSettings settings{
            .programDir = QCoreApplication::applicationDirPath(),
            .updaterFileName = updaterFileName,
            .publicKeyPem = QByteArray(key.data(), static_cast<qsizetype>(key.size())),
            .testBuild = kTestBuild,
            .maxPackageBytes = kMaxPackageBytes,
            .downloadDeadline = deadline,
        };
        UpdateSession session(std::move(settings), request, window);
        window.onCancelRequested = [&session] { session.cancel(); };
        updated = session.run(error);
        window.onCancelRequested = nullptr;
    }
    if (updated) {
        return 0;
    }

    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    std::fflush(stderr);
    window.showError(error);
    window.onAcknowledged = [] { QCoreApplication::exit(kExitFailure); };
#ifdef QUORSA_UNATTENDED_BUILD
    QTimer::singleShot(0, &window, [&window] { window.acknowledge(); });
#endif
    return app.exec();
}
