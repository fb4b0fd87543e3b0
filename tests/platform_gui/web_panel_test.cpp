// The web panel as the client runs it: its engine switches set as the client
// sets them, on a virtual X display of the test's own, with pages from a
// loopback server. The renderer is killed as the system would kill it, the
// window minimised and hidden as a user does, and links clicked with the X
// server's own pointer.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gui/own_environment.h"
#include "platform/gui/url_opener.h"
#include "platform/gui/web_panel.h"
#include "platform/web/html_view.h"
#include "platform/web/web_engine_browser.h"
#include "tests/updater/local_server.h"

namespace quorsa::platform {
namespace {

QString g_display;

const QColor kPanelColour(244, 247, 251);

// The page's own colour, so a picture tells the page from the empty panel.
const char* const kPage =
    "<html><head><style>body{margin:0;background:#c02020}"
    "a{position:absolute;left:0;width:250px;height:80px;display:block;background:#2050c0}"
    "</style></head><body>"
    "<a id='blank' style='top:100px' target='_blank' href='/new'>new window</a>"
    "</body></html>";

// Keeps allocating, a little under a megabyte every 10 ms, and holds on to it all.
const char* const kGrowing =
    "<html><body>growing<script>var kept=[];setInterval(function(){"
    "kept.push(new Array(100000).fill(kept.length+0.5))},10)</script></body></html>";

class PageServer {
public:
    PageServer() {
        auto& s = m_server.server();
        const auto page = [](const char* html) {
            return [html](const httplib::Request&, httplib::Response& res) {
                res.set_content(html, "text/html");
            };
        };
        s.Get("/page", page(kPage));
        s.Get("/growing", page(kGrowing));
        s.Get(R"(/(new|scripted))", page("<html><body>elsewhere</body></html>"));
        s.set_logger([this](const httplib::Request& req, const httplib::Response&) {
            const std::lock_guard lock(m_mutex);
            m_paths.push_back(req.path);
        });
    }
    bool start() { return m_server.start(); }
    QUrl url(const char* path) const { return QUrl(QString::fromStdString(m_server.url(path))); }
    int requests(const std::string& path) const {
        const std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count(m_paths.begin(), m_paths.end(), path));
    }

private:
    LocalServer m_server;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_paths;
};

bool waitFor(const std::function<bool()>& done, int millis = 60000) {
    return QTest::qWaitFor(done, millis);
}

// Resident memory of a process in kilobytes; -1 once it is gone.
long residentKilobytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

// True when `pid` runs the web engine's helper program and descends from this process.
bool isOurEngineProcess(qint64 pid) {
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (QFileInfo(exe).fileName() != QStringLiteral("QtWebEngineProcess"))
        return false;
    for (qint64 p = pid; p > 1;) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // pid (comm) state ppid ...: the name may hold spaces, so after its ')'.
        const QByteArray text = stat.readAll();
        p = text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
        if (p == QCoreApplication::applicationPid())
            return true;
    }
    return false;
}

class WebPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(g_display.isEmpty())
            << "Xvfb did not start (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(server.start());
        window.setGeometry(40, 40, 300, 740);
        panel = new WebPanel(opener, kPanelColour, &window);
        panel->setEngine(&browser);
        panel->setGeometry(20, 20, 259, 702);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
    }

    // Loads `path` into the panel as after start-up; false when it did not load.
    bool load(const char* path) {
        panel->setRedirectLinks(true);
        panel->setUrl(server.url(path));
        panel->createView();
        return viewLoaded();
    }

    // The web engine's view behind the panel's, or nullptr.
    HtmlView* html() const {
        return panel->view() == nullptr ? nullptr : WebEngineBrowser::htmlView(*panel->view());
    }

    bool viewLoaded() {
        if (html() == nullptr)
            return false;
        QSignalSpy loaded(html(), &QWebEngineView::loadFinished);
        return loaded.wait(60000) && html()->page()->renderProcessPid() > 0;
    }

    QRgb pixelAt(int x, int y) { return panel->grab().toImage().pixel(x, y); }

    // A click with the X server's pointer at the panel's point.
    void xClick(QPoint at) {
        const QPoint global = panel->mapToGlobal(at);
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), g_display);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(global.x()),
                    QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
        tool.waitForFinished(20000);
    }

    PageServer server;
    WebEngineBrowser browser;
    QStringList opened;
    UrlOpener opener{[this](const QUrl& url) {
        opened.append(url.toString());
        return true;
    }};
    QWidget window;
    WebPanel* panel = nullptr;
};

TEST_F(WebPanelTest, AKilledRendererLeavesTheBlankPanelUntilItIsRestored) {
    ASSERT_TRUE(load("/page"));
    ASSERT_TRUE(waitFor([&] { return pixelAt(10, 10) == qRgb(0xc0, 0x20, 0x20); }));
    const qint64 renderer = html()->page()->renderProcessPid();
    ASSERT_TRUE(isOurEngineProcess(renderer)) << renderer;
    EXPECT_EQ(server.requests("/page"), 1);

    QSignalSpy ended(panel, &WebPanel::rendererEnded);
    ASSERT_EQ(::kill(static_cast<pid_t>(renderer), SIGKILL), 0);
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_TRUE(panel->rendererGone());
    EXPECT_EQ(panel->view(), nullptr);
    // The panel's own colour where the page was; nothing reloads by itself.
    EXPECT_EQ(pixelAt(10, 10), kPanelColour.rgb());

    panel->restore();
    ASSERT_TRUE(viewLoaded());
    EXPECT_FALSE(panel->rendererGone());
    EXPECT_EQ(server.requests("/page"), 2);
    EXPECT_TRUE(waitFor([&] { return pixelAt(10, 10) == qRgb(0xc0, 0x20, 0x20); }));
    EXPECT_NE(html()->page()->renderProcessPid(), renderer);
    // A panel whose renderer lives is left alone.
    BrowserView* view = panel->view();
    panel->restore();
    EXPECT_EQ(panel->view(), view);
}

TEST_F(WebPanelTest, ThePageIsFrozenWhileTheWindowIsMinimisedOrHidden) {
    ASSERT_TRUE(load("/page"));
    QWebEnginePage* page = html()->page();
    const auto state = [page] { return page->lifecycleState(); };
    using State = QWebEnginePage::LifecycleState;
    EXPECT_EQ(state(), State::Active);

    window.showMinimized();
    EXPECT_TRUE(waitFor([&] { return state() == State::Frozen; })) << int(state());
    window.showNormal();
    EXPECT_TRUE(waitFor([&] { return state() == State::Active; })) << int(state());
    // Hidden in the tray.
    window.hide();
    EXPECT_TRUE(waitFor([&] { return state() == State::Frozen; })) << int(state());
    window.show();
    EXPECT_TRUE(waitFor([&] { return state() == State::Active; })) << int(state());
    // The page runs again: it still draws.
    EXPECT_TRUE(waitFor([&] { return pixelAt(10, 10) == qRgb(0xc0, 0x20, 0x20); }));
}

TEST_F(WebPanelTest, ANewWindowLinkTheUserClicksGoesToTheBrowserAndAScriptsWindowNowhere) {
    ASSERT_TRUE(load("/page"));
    QSignalSpy refused(html()->redirectingPage(), &RedirectingPage::navigationRefused);
    // A click can be lost while the freshly loaded page still lays out.
    for (int attempt = 0; attempt < 10 && opened.isEmpty(); ++attempt) {
        xClick(QPoint(100, 140));
        waitFor([&] { return !opened.isEmpty(); }, 3000);
    }
    ASSERT_EQ(opened, QStringList{server.url("/new").toString()});

    // A window a script opens with no click behind it (the user's was spent
    // on the link) goes nowhere.
    html()->page()->runJavaScript(QStringLiteral("window.open('/scripted')"));
    ASSERT_TRUE(waitFor([&] { return !refused.isEmpty(); }));
    EXPECT_EQ(refused.takeFirst().front().toUrl(), server.url("/scripted"));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(html()->url(), server.url("/page"));
    EXPECT_EQ(server.requests("/new"), 0);
    EXPECT_EQ(server.requests("/scripted"), 0);
}

TEST_F(WebPanelTest, AGrowingPageEndsItsRendererAtTheHeapCapAndLeavesTheBlankPanel) {
    ASSERT_TRUE(load("/page"));
    // The cap reached the page's script engine.
    QVariant limit;
    html()->page()->runJavaScript(QStringLiteral("performance.memory.jsHeapSizeLimit"),
                                         [&](const QVariant& value) { limit = value; });
    ASSERT_TRUE(waitFor([&] { return limit.isValid(); }));
    const double capBytes = WebPanel::kScriptHeapMegabytes * 1024.0 * 1024.0;
    EXPECT_GT(limit.toDouble(), 0.5 * capBytes);
    EXPECT_LT(limit.toDouble(), 1.25 * capBytes);

    // Measured while it grows: the renderer's resident memory, sampled often.
    QSignalSpy ended(panel, &WebPanel::rendererEnded);
    panel->setUrl(server.url("/growing"));
    ASSERT_TRUE(waitFor([&] { return server.requests("/growing") == 1; }));
    const qint64 renderer = html()->page()->renderProcessPid();
    long peak = 0;
    int samples = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const long kb = residentKilobytes(renderer);
        peak = std::max(peak, kb);
        samples += kb > 0 ? 1 : 0;
    });
    sampler.start(20);
    EXPECT_TRUE(ended.wait(120000)) << "peak so far " << peak / 1024 << " MB";
    sampler.stop();
    std::printf("renderer peak %ld MB over %d samples (script heap cap %d MB)\n", peak / 1024,
                samples, WebPanel::kScriptHeapMegabytes);
    EXPECT_GT(samples, 0);
    // The heap cap plus what a renderer needs besides; an uncapped one grows by gigabytes.
    EXPECT_LT(peak / 1024, 2 * WebPanel::kScriptHeapMegabytes + 256);
    EXPECT_EQ(panel->view(), nullptr);
}

}  // namespace
}  // namespace quorsa::platform

namespace {

// A virtual X display of the test's own; its number, or empty.
QString startXvfb(QProcess& xvfb) {
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1280x960x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    while (!number.contains('\n') && xvfb.state() != QProcess::NotRunning &&
           clock.elapsed() < 20000) {
        xvfb.waitForReadyRead(100);
        number += xvfb.readAllStandardOutput();
    }
    return number.trimmed().isEmpty() ? QString()
                                      : QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

}  // namespace

int main(int argc, char** argv) {
    QProcess xvfb;
    quorsa::platform::g_display = startXvfb(xvfb);
    qputenv("DISPLAY", quorsa::platform::g_display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The engine's sandbox refuses to start as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // As the client does, before the toolkit starts.
    quorsa::platform::OwnEnvironment own;
    own.setDefault("QT_XCB_GL_INTEGRATION", "none");
    quorsa::platform::WebPanel::prepareEngine(own);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int result = 1;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return result;
}
