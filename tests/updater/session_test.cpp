// One update in this process, with its window, as the user sees it.
#include "updater/update_session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/updater/local_server.h"
#include "updater/manifest.h"
#include "updater/signature.h"
#include "updater/updater_window.h"

namespace quorsa::updater {
namespace {

// An unreadable file gives an empty array rather than an error.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a real UpdateSession against a local HTTP server that sends the package slowly. It presses
// Cancel once the bar shows partial progress, then requires the cancellation text, the original
// program bytes and no other file in the directory.
TEST(UpdateSession, ShowsProgressAndTheCancelButtonStopsItLeavingTheProgramAsItWas) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exeName = QStringLiteral("客户端");
    const QString target = QDir(dir.path()).filePath(exeName);
    const QByteArray oldProgram = "the old program\n";
    {
        // The installed program, whose bytes are compared at the end to show the cancelled update
        // changed nothing.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(oldProgram);
    }

    // A release of 200 bytes that comes a byte every 20 ms.
    const std::string package(200, 'n');
    // The manifest gives the program's name, version 9.9 and the package's real size and hash, so
    // everything would verify if the download finished.
    const std::string manifest =
        manifestText({exeName.toStdString(), "9.9", package.size(), sha256Hex(asBytes(package))});
    std::string signature;
    std::string error;
    // Signed with the test private key; the session below is given the matching public key.
    ASSERT_TRUE(signData(readFile(QUORSA_UPDATE_TEST_PRIVATE_KEY).toStdString(), asBytes(manifest),
                         signature, error));
    // Set once run returns, so the content provider stops writing and the server thread can finish
    // instead of sending the rest.
    std::atomic<bool> stop{false};
    LocalServer service;
    auto& s = service.server();
    s.Get("/p.manifest", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(manifest, "text/plain");
    });
    s.Get("/p.manifest.sig", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(signature, "application/octet-stream");
    });
    s.Get("/p", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(package.size(), "application/octet-stream",
                                 [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                     // One byte per call after a 20 ms pause, so 200 bytes would
                                     // take about four seconds. The 10 ms timer below sees the bar
                                     // move well before the end.
                                     return !stop && sink.write(package.data() + offset, 1);
                                 });
    });
    ASSERT_TRUE(service.start());

    // The window and the session get the same program name, running version 1.15 and announced
    // version 9.9, matching the manifest.
    UpdaterWindow window(exeName, QStringLiteral("1.15"), QStringLiteral("9.9"));
    window.show();
    UpdaterSettings settings{
        .programDir = dir.path(),
        .updaterFileName = QStringLiteral("更新器"),
        .publicKeyPem = readFile(QUORSA_UPDATE_TEST_PUBLIC_KEY),
        .maxPackageBytes = 1 << 20,
    };
    UpdateSession session(std::move(settings),
                          {exeName, QStringLiteral("1.15"), QStringLiteral("9.9"),
                           QString::fromStdString(service.url("/p")), exeName},
                          window);
    // Connects the window's Cancel button to the session; without this the click would not reach
    // the download.
    window.onCancelRequested = [&session] { session.cancel(); };

    // Once the bar shows part of the package, the user presses Cancel.
    auto* bar = window.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    int shownPerMille = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        // A maximum of 1000 means progress is shown per mille. Only the first nonzero value is
        // recorded and clicked on, because shownPerMille stays nonzero afterwards.
        if (shownPerMille == 0 && bar->maximum() == 1000 && bar->value() > 0) {
            shownPerMille = bar->value();
            QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
        }
    });
    user.start(10);

    QString failure;
    // run spins its own event loop, so the timer fires inside it, and run must return false with
    // the cancellation text.
    EXPECT_FALSE(session.run(failure));
    user.stop();
    stop = true;
    EXPECT_GT(shownPerMille, 0);
    EXPECT_LT(shownPerMille, 1000);
    EXPECT_TRUE(failure.contains(QStringLiteral("更新已取消"))) << failure.toStdString();
    EXPECT_EQ(readFile(target), oldProgram);
    // Hidden files are listed too, so any leftover temporary or partial download fails this check.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{exeName});
}

}  // namespace
}  // namespace quorsa::updater

int main(int argc, char** argv) {
    // Uses the offscreen platform unless the environment names one, so the window test runs
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication must exist before any test creates widgets.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
