// The client's hand-over to the updater with the built programs: the bundled
// draw service announces 9.9 with a signed release, the client's update
// prompt is answered on a virtual X display as a user would (a key press),
// and the carried updater replaces the client and starts the new version.
// The client of these tests is the test build, whose updater trusts the
// tests' key; the client as built for release trusts none and only says that
// a new version exists.
//
// The client asks for its service at the fixed 127.0.0.1:19300, so the tests
// run in a network namespace of their own (as root): that address is this
// test's service and nobody else's.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const QString kExeName = QStringLiteral("Quorsa江苏快三平刷和值单双");
const QString kUpdaterName = QStringLiteral("更新器");
const QString kPackageUrl = QStringLiteral("http://127.0.0.1:19300/download/quorsa-client");
const QString kMarker = QStringLiteral("new-version-started.txt");
// Switches a user gave the web engine; the updater must see them as given.
const QString kUserFlags = QStringLiteral("--user-flag");

std::string g_isolationError;

// A fresh network namespace with its loopback up; before any thread exists.
bool isolateNetwork(std::string& error) {
    if (unshare(CLONE_NEWNET) != 0) {
        error = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        return false;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &lo) == 0;
    if (up) {
        lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
        up = ioctl(fd, SIOCSIFFLAGS, &lo) == 0;
    }
    if (!up)
        error = std::string("loopback up: ") + std::strerror(errno);
    if (fd >= 0)
        close(fd);
    return up;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool waitUntil(const std::function<bool()>& done, int millis) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > millis)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The processes whose executable is `path`, each with one of its /proc files
// split at its NULs: "cmdline" (the arguments) or "environ".
std::vector<QStringList> procFilesOfProcessesRunning(const QString& path, const char* file) {
    std::vector<QStringList> found;
    std::error_code ec;
    const fs::path wanted = fs::canonical(path.toStdString(), ec);
    if (ec)
        return found;
    fs::directory_iterator it("/proc", ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code linkError;
        if (fs::read_symlink(it->path() / "exe", linkError) != wanted || linkError)
            continue;
        const QByteArray raw = bytesOf(QString::fromStdString((it->path() / file).string()));
        QStringList args;
        for (const QByteArray& arg : raw.split('\0'))
            args << QString::fromUtf8(arg);
        if (!args.isEmpty() && raw.endsWith('\0'))
            args.removeLast();  // the terminator of the last argument
        found.push_back(args);
    }
    return found;
}

std::vector<QStringList> argumentsOfProcessesRunning(const QString& path) {
    return procFilesOfProcessesRunning(path, "cmdline");
}

std::vector<QStringList> environmentOfProcessesRunning(const QString& path) {
    return procFilesOfProcessesRunning(path, "environ");
}

// A process of the program file held stopped right after its exec: to the
// updater the old program is still running until this ends.
class HeldProgram {
public:
    ~HeldProgram() { end(); }

    bool start(const QString& path) {
        const QByteArray file = QFile::encodeName(path);
        const pid_t pid = fork();
        if (pid == 0) {
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            execl(file.constData(), file.constData(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0)
            return false;
        m_pid = pid;
        int status = 0;
        return waitpid(pid, &status, 0) == pid && WIFSTOPPED(status);
    }

    void end() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
};

class Handover : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_root = std::make_unique<QTemporaryDir>();
        if (!g_isolationError.empty() || !s_root->isValid())
            return;
        // The release: the new version, its manifest signed with the tests' key.
        const QString downloads = s_root->filePath(QStringLiteral("download"));
        const QString package = downloads + QStringLiteral("/quorsa-client");
        if (!QDir().mkpath(downloads) || !QFile::copy(QStringLiteral(NEW_VERSION_PATH), package) ||
            QProcess::execute(QStringLiteral(SIGN_PACKAGE_PATH),
                              {QStringLiteral(TEST_PRIVATE_KEY), package, kExeName,
                               QStringLiteral("9.9")}) != 0) {
            s_serviceError = "the signed package could not be made";
            return;
        }
        s_service = std::make_unique<QProcess>();
        s_service->setProcessChannelMode(QProcess::MergedChannels);
        s_service->start(QStringLiteral(DRAW_SERVICE_PATH),
                         {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:19300"),
                          QStringLiteral("--data"), s_root->filePath(QStringLiteral("draws.db")),
                          QStringLiteral("--announce-version"), QStringLiteral("9.9"),
                          QStringLiteral("--download-dir"), downloads});
        QByteArray seen;
        const bool ready = waitUntil(
            [&] {
                s_service->waitForReadyRead(100);
                seen += s_service->readAll();
                return seen.contains("listening on") || s_service->state() == QProcess::NotRunning;
            },
            20000);
        if (!ready || !seen.contains("listening on"))
            s_serviceError = "the draw service did not start: " + seen.toStdString();
        startDisplay();
    }

    // A virtual X display of the suite's own; empty when it did not start.
    static void startDisplay() {
        s_xvfb = std::make_unique<QProcess>();
        s_xvfb->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                               QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("1280x960x24"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                               // Without it the server resets whenever its last
                                               // client leaves (an xdotool call), and refuses a
                                               // client that connects meanwhile.
                                               QStringLiteral("-noreset")});
        QByteArray number;
        waitUntil(
            [&] {
                s_xvfb->waitForReadyRead(100);
                number += s_xvfb->readAllStandardOutput();
                return number.contains('\n') || s_xvfb->state() == QProcess::NotRunning;
            },
            20000);
        if (number.trimmed().isEmpty())
            s_displayError = "Xvfb did not start (scripts/install-deps.sh installs it)";
        else
            s_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }

    static QString xdotool(const QStringList& args) {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), s_display);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), args);
        tool.waitForFinished(20000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    static void TearDownTestSuite() {
        if (s_xvfb) {
            s_xvfb->terminate();
            s_xvfb->waitForFinished(5000);
        }
        s_xvfb.reset();
        if (s_service) {
            s_service->terminate();
            if (!s_service->waitForFinished(5000))
                s_service->kill();
            s_service->waitForFinished(5000);
        }
        s_service.reset();
        s_root.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(g_isolationError.empty())
            << "needs a network namespace of its own (run as root): " << g_isolationError;
        ASSERT_TRUE(s_serviceError.empty()) << s_serviceError;
        ASSERT_TRUE(s_displayError.empty()) << s_displayError;
        ASSERT_TRUE(m_dir.isValid());
        // The client copied alone into a folder of its own.
        m_program = m_dir.filePath(QStringLiteral("program"));
        ASSERT_TRUE(QDir().mkpath(m_program));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CLIENT_PATH), exePath()));
        m_log = m_dir.filePath(QStringLiteral("client.log"));
    }

    // Puts the client as built for release in place of the test build.
    void useReleaseClient() {
        QFile::remove(exePath());
        ASSERT_TRUE(QFile::copy(QStringLiteral(RELEASE_CLIENT_PATH), exePath()));
    }

    QString exePath() const { return m_program + QLatin1Char('/') + kExeName; }
    QString updaterPath() const { return m_program + QLatin1Char('/') + kUpdaterName; }

    // Runs the client in its folder and answers its update prompt with a key
    // (Return: OK, Escape: cancel); its exit code, or -1 when it did not end
    // normally. The updater it starts writes to the same log.
    void startClient(QProcess& client) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), s_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Left to the client, which sets it for itself only.
        env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), kUserFlags);
        if (geteuid() == 0)
            env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(m_program);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.setStandardOutputFile(m_log, QIODevice::Append);
        client.start(exePath(), {});
    }

    // The client's visible windows, each with its width.
    static std::vector<std::pair<QString, int>> visibleWindows(const QProcess& client) {
        std::vector<std::pair<QString, int>> windows;
        const QString ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--pid"), QString::number(client.processId())});
        for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString geometry =
                xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
            const QString width =
                geometry.section(QStringLiteral("WIDTH="), 1).section(QLatin1Char('\n'), 0, 0);
            windows.emplace_back(id, width.toInt());
        }
        return windows;
    }

    // The client's update prompt or notice, a box captioned "信息：". Empty
    // when none came.
    static QString waitForBox(QProcess& client) {
        QString box;
        waitUntil(
            [&] {
                if (client.state() == QProcess::NotRunning)
                    return true;
                box = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--pid"), QString::number(client.processId()),
                               QStringLiteral("--name"), QStringLiteral("^信息：$")})
                          .section(QLatin1Char('\n'), 0, 0);
                return !box.isEmpty();
            },
            120000);
        return box;
    }

    int runClient(const char* key) {
        QProcess client;
        startClient(client);
        const QString prompt = waitForBox(client);
        m_promptSeen = !prompt.isEmpty();
        if (m_promptSeen) {
            // A key that comes before the box takes input is lost: press it
            // again until the client ends.
            waitUntil(
                [&] {
                    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), prompt});
                    xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
                    return client.waitForFinished(1000) || client.state() == QProcess::NotRunning;
                },
                120000);
        }
        if (client.state() != QProcess::NotRunning && !client.waitForFinished(180000)) {
            client.kill();
            client.waitForFinished(5000);
            return -1;
        }
        return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    }

    std::string log() const { return bytesOf(m_log).toStdString(); }

    static std::unique_ptr<QTemporaryDir> s_root;
    static std::unique_ptr<QProcess> s_service;
    static std::string s_serviceError;
    static std::unique_ptr<QProcess> s_xvfb;
    static QString s_display;
    static std::string s_displayError;

    QTemporaryDir m_dir;
    bool m_promptSeen = false;
    QString m_program;
    QString m_log;
};

std::unique_ptr<QTemporaryDir> Handover::s_root;
std::unique_ptr<QProcess> Handover::s_service;
std::string Handover::s_serviceError;
std::unique_ptr<QProcess> Handover::s_xvfb;
QString Handover::s_display;
std::string Handover::s_displayError;

TEST_F(Handover, AcceptedPromptHandsOverToTheCarriedUpdaterWhichInstallsTheNewVersion) {
    const QByteArray oldClient = bytesOf(exePath());
    const QByteArray updater = bytesOf(QStringLiteral(UPDATER_PATH));
    const QByteArray newVersion = bytesOf(QStringLiteral(NEW_VERSION_PATH));
    ASSERT_FALSE(updater.isEmpty());
    // Left by an earlier update: it must go at start and the carried one be written.
    {
        QFile leftOver(updaterPath());
        ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
        leftOver.write("left over from an earlier update");
    }
    HeldProgram oldProgramRunning;
    ASSERT_TRUE(oldProgramRunning.start(exePath()));

    ASSERT_EQ(runClient("Return"), 0) << log();
    ASSERT_TRUE(m_promptSeen) << log();

    EXPECT_TRUE(bytesOf(updaterPath()) == updater) << "the updater file is not the built updater";
    EXPECT_TRUE(QFileInfo(updaterPath()).isExecutable());

    // The updater now waits for the held program; its arguments, exactly.
    std::vector<QStringList> updaters;
    ASSERT_TRUE(waitUntil(
        [&] {
            updaters = argumentsOfProcessesRunning(updaterPath());
            return !updaters.empty();
        },
        8000))
        << log();
    ASSERT_EQ(updaters.size(), 1u);
    const QStringList args = updaters.front();
    ASSERT_EQ(args.size(), 6) << args.join(QLatin1Char('|')).toStdString();
    const QStringList expected{kExeName, QStringLiteral("1.15"), QStringLiteral("9.9"), kPackageUrl,
                               kExeName};
    EXPECT_EQ(args.mid(1).join(QLatin1Char('|')).toStdString(),
              expected.join(QLatin1Char('|')).toStdString());
    EXPECT_EQ(QFileInfo(args[0]).fileName().toStdString(), kUpdaterName.toStdString());
    // The client's settings for its own rendering stay with it; the user's stay as given.
    const std::vector<QStringList> environments = environmentOfProcessesRunning(updaterPath());
    ASSERT_EQ(environments.size(), 1u);
    const QStringList& env = environments.front();
    EXPECT_FALSE(env.contains(QStringLiteral("QT_XCB_GL_INTEGRATION=none")))
        << env.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(env.filter(QStringLiteral("QT_XCB_GL_INTEGRATION=")).isEmpty());
    EXPECT_TRUE(env.contains(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=") + kUserFlags))
        << env.join(QLatin1Char(' ')).toStdString();

    // Once it waits for the old program, the old program ends.
    const std::string waiting = "正在等待 " + kExeName.toStdString() + " 退出";
    ASSERT_TRUE(waitUntil([&] { return log().find(waiting) != std::string::npos; }, 8000)) << log();
    EXPECT_TRUE(bytesOf(exePath()) == oldClient) << "replaced while the old program ran";
    oldProgramRunning.end();
    const QString marker = m_program + QLatin1Char('/') + kMarker;
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(marker); }, 60000)) << log();
    EXPECT_EQ(bytesOf(marker), QByteArray("new version, arguments: 0\n"));
    EXPECT_TRUE(bytesOf(exePath()) == newVersion) << "the program file was not replaced";
    EXPECT_TRUE(bytesOf(exePath() + QStringLiteral(".bak")) == oldClient)
        << "the old program was not kept as the backup";
    EXPECT_TRUE(QFileInfo(exePath()).isExecutable());
}

TEST_F(Handover, LeftOverUpdaterIsDeletedAtStartAndADeclinedPromptWritesNone) {
    const QByteArray oldClient = bytesOf(exePath());
    {
        QFile leftOver(updaterPath());
        ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
        leftOver.write("left over from an earlier update");
    }

    ASSERT_EQ(runClient("Escape"), 0) << log();
    ASSERT_TRUE(m_promptSeen) << log();

    EXPECT_FALSE(QFileInfo::exists(updaterPath()));
    EXPECT_TRUE(bytesOf(exePath()) == oldClient);
    EXPECT_FALSE(QFileInfo::exists(exePath() + QStringLiteral(".bak")));
}

TEST_F(Handover, WithoutAReleaseKeyTheClientOnlySaysThatANewVersionExists) {
    if (RELEASE_CLIENT_SELF_UPDATE)
        GTEST_SKIP() << "this build names a release key: its client offers to update itself";
    useReleaseClient();
    const QByteArray oldClient = bytesOf(exePath());

    QProcess client;
    startClient(client);
    const QString notice = waitForBox(client);
    ASSERT_FALSE(notice.isEmpty()) << log();
    // OK on the notice, and the client carries on to its main window.
    bool mainWindowShown = false;
    waitUntil(
        [&] {
            if (client.state() == QProcess::NotRunning)
                return true;
            for (const auto& [id, width] : visibleWindows(client)) {
                if (width >= 600) {
                    mainWindowShown = true;
                    return true;
                }
            }
            // Only while the notice is there: Return in the main window would
            // press its focused button.
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--pid"), QString::number(client.processId()),
                     QStringLiteral("--name"), QStringLiteral("^信息：$"),
                     QStringLiteral("windowfocus"), QStringLiteral("--sync"), QStringLiteral("key"),
                     QStringLiteral("Return")});
            return false;
        },
        120000);
    const bool stillRunning = client.state() != QProcess::NotRunning && !client.waitForFinished(0);
    client.terminate();
    if (!client.waitForFinished(10000)) {
        client.kill();
        client.waitForFinished(5000);
    }
    EXPECT_TRUE(mainWindowShown) << log();
    EXPECT_TRUE(stillRunning) << log();
    EXPECT_FALSE(QFileInfo::exists(updaterPath()));
    EXPECT_TRUE(bytesOf(exePath()) == oldClient);
    EXPECT_FALSE(QFileInfo::exists(exePath() + QStringLiteral(".bak")));
}

}  // namespace

int main(int argc, char** argv) {
    // First, while the process has one thread: the namespace is per thread.
    isolateNetwork(g_isolationError);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
