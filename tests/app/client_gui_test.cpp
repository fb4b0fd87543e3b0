// The whole window against the bundled draw service on loopback.
#include <gtest/gtest.h>

#include <qpa/qwindowsysteminterface.h>
#include <signal.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QEvent>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/analysis_window.h"
#include "app/application.h"
#include "app/form_ports.h"
#include "app/tray_notices.h"
#include "draws/main_view.h"
#include "draws/plan_statistics.h"
#include "platform/files.h"
#include "platform/gui/main_form.h"
#include "platform/gui/qt_message_sink.h"
#include "platform/gui/status_form.h"
#include "platform/gui/url_opener.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/time_source.h"
#include "fake_service.h"
#include "tests/app/desktop_url_recorder.h"
#include "platform/web/html_view.h"
#include "platform/web/web_engine_browser.h"
#include "tests/app/client_options.h"
#include "tests/app/gui_support.h"

namespace quorsa {
namespace {

using testing::DrawServiceProcess;
using testing::ShiftedTime;
using testing::waitUntil;

// Both directions go through UTF-8, so the Chinese literals these tests compare keep their bytes
// when passed between std::string and QString.
QString qs(const std::string& text) {
    return QString::fromUtf8(text.c_str());
}
std::string str(const QString& text) {
    return text.toStdString();
}
// The text box keeps paragraphs, not the CR LF pairs the plan text is made of.
std::string noCr(std::string text) {
    // Removing every CR turns each CR LF into a single LF. For example, "a\r\nb" becomes "a\nb",
    // the form in which plan text is compared against the box's plain text.
    std::erase(text, '\r');
    return text;
}

// Counts the paint events a widget gets.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    // Returning false lets the paint event go on to the widget, so counting never changes what is
    // drawn.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    // Counts only paint events that arrive after construction; the tests create counters late on
    // purpose so that earlier repaints are not counted.
    int paints = 0;
};

// A click as the window system delivers it: queued, handled by whichever
// event loop runs next (a service call's wait included).
void postClick(QWidget* widget) {
    QWidget* top = widget->window();
    // The event is addressed to the top-level window's handle, so the position must be relative to
    // that window, not to the widget itself. Both points are the widget's centre.
    const QPointF local = widget->mapTo(top, QPointF(widget->rect().center()));
    const QPointF global = widget->mapToGlobal(QPointF(widget->rect().center()));
    using System = QWindowSystemInterface;
    // The press carries the left button as held. The release carries no buttons, with left as the
    // button that changed. Both are only queued here, so neither reaches the widget until an event
    // loop runs.
    System::handleMouseEvent<System::AsynchronousDelivery>(
        top->windowHandle(), local, global, Qt::LeftButton, Qt::LeftButton,
        QEvent::MouseButtonPress);
    System::handleMouseEvent<System::AsynchronousDelivery>(
        top->windowHandle(), local, global, Qt::NoButton, Qt::LeftButton,
        QEvent::MouseButtonRelease);
}

// The five strings the launcher callback received, in argument order;
// UpdateAcceptedHandsOverAndEnds checks them by index.
struct LaunchCall {
    std::vector<std::string> values;
};

// One client with its own working folder, message recorder and URL opener.
class ClientFixture : public ::testing::Test {
protected:
    // Every path the fixture hands out lies inside m_dir, so an unusable temporary folder stops
    // the test before anything is started or written.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // The service keeps its database inside the test's folder; extra carries switches such as
    // --demo-interval or --announce-version. Returns whether the process came up.
    bool startService(const QStringList& extra = {}) {
        return m_service.start(m_dir.filePath(QStringLiteral("draws.db")), extra);
    }

    // Starts from the shared client options for this service, then moves the notification bus,
    // notice pictures and autostart folders into the temporary folder. The bus address names a
    // socket path that the shown code never creates.
    app::ApplicationOptions options() {
        app::ApplicationOptions o = testing::clientOptions(m_service, QDir(m_dir.path()));
        o.notificationBusAddress = "unix:path=" + str(m_dir.filePath(QStringLiteral("no-bus")));
        o.noticePicturesDirectory = str(m_dir.filePath(QStringLiteral("pictures")));
        o.autostartDirectory = str(m_dir.filePath(QStringLiteral("autostart")));
        o.browserEngine = &m_browser;
        // Not the test's own event loop: QCoreApplication::exit outside it
        // would end every wait of the tests after this one at once.
        o.leaveEventLoop = [this](int code) { m_leaves.push_back(code); };
        return o;
    }

    std::unique_ptr<app::Application> makeApp(const app::ApplicationOptions& o) {
        return makeApp(o, m_messages);
    }
    // Each callback is given a recorder in place of a real action: ending the program appends the
    // exit code to m_endCodes, and the updater launch appends its five strings to m_launches.
    // Tests assert on these vectors afterwards.
    std::unique_ptr<app::Application> makeApp(const app::ApplicationOptions& o,
                                              platform::MessageSink& messages) {
        return std::make_unique<app::Application>(
            o, m_time, messages, m_opener, [this](int code) { m_endCodes.push_back(code); },
            [this](const std::string& a, const std::string& b, const std::string& c,
                   const std::string& d, const std::string& e) {
                m_launches.push_back({{a, b, c, d, e}});
            });
    }

    std::string iniPath() const { return str(m_dir.filePath(QStringLiteral("配置.ini"))); }
    // Reads and writes the same settings the client uses, in the test's folder. Tests preset keys
    // here before start() or read back what a click stored.
    app::ConfigFile config() const {
        return app::ConfigFile(str(m_dir.path()), std::string(app::kSoftwareName));
    }

    // This is the box's displayed text, so it has LF line ends, unlike planBoxBytes.
    static std::string boxText(const app::Application& a) {
        return str(a.mainForm()->planBox()->toPlainText());
    }

    platform::WebEngineBrowser m_browser;
    QTemporaryDir m_dir;
    DrawServiceProcess m_service;
    // Tests freeze the client's clock through held (milliseconds) or move it forward with
    // passTime.
    ShiftedTime m_time;
    platform::RecordingMessages m_messages;
    std::vector<QUrl> m_opened;
    // Every URL the client asks to open is recorded. The opener reports success without opening
    // anything.
    platform::UrlOpener m_opener{[this](const QUrl& url) {
        m_opened.push_back(url);
        return true;
    }};
    std::vector<int> m_endCodes;
    std::vector<int> m_leaves;
    std::vector<LaunchCall> m_launches;
};

// The bytes the plan view writes for the client's plan, from the plan book.
std::string planBoxBytes(app::Application& a) {
    // copyPlan fills copy with the book's entry for the plan kind, and planBoxText combines it
    // with the plan text into the CR LF bytes the clipboard is expected to hold.
    const std::string kind(app::kPlanKind);
    plan::PlanEntry copy;
    a.engine().book().copyPlan(kind, copy);
    return draws::planBoxText(a.engine().book().planText(kind), copy);
}

struct Statistics {
    int total = 0;
    int hits = 0;
    int misses = 0;
};

std::optional<Statistics> statisticsOf(const std::string& text) {
    // Anchored with $, so it matches only a statistics block that ends the text. The optional CR
    // lets the same pattern read both the box text (LF) and the raw bytes (CR LF). The static
    // object is compiled once for all calls.
    static const QRegularExpression line(QStringLiteral(
        "\r?\n\r?\n当前计划统计：总计(\\d+)期，中(\\d+)期，挂(\\d+)期，中奖率为([0-9.]+)%"
        "\r?\n彩票有风险，投注需谨慎！$"));
    const auto match = line.match(qs(text));
    if (!match.hasMatch())
        return std::nullopt;
    // Captures 1 to 3 are the total, hit and miss counts. The fourth capture, the rate, must be
    // present for a match but is not kept.
    return Statistics{match.captured(1).toInt(), match.captured(2).toInt(),
                      match.captured(3).toInt()};
}

TEST_F(ClientFixture, CreationFillsDrawHistoryAndPlan) {
    ASSERT_TRUE(startService());
    auto client = makeApp(options());
    // start() returns true only once startup has completed; tests that expect an aborted startup
    // check for false.
    ASSERT_TRUE(client->start());
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_TRUE(m_endCodes.empty());
    platform::MainForm* form = client->mainForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    // After a successful start, no status form remains open.
    EXPECT_EQ(client->statusForm(), nullptr);
    EXPECT_TRUE(client->startupComplete());
    EXPECT_EQ(str(form->windowTitle()), app::kSoftwareName);
    EXPECT_EQ(str(form->titleLabel()->text()), app::kSoftwareName);

    // The current draw, character by character over the five labels.
    const draws::DrawRecord& current = client->drawClock().pair().current;
    ASSERT_FALSE(current.numbers.empty());
    EXPECT_EQ(str(form->currentIssueLabel()->text()), "当前期号：" + current.issueSeq);
    for (int i = 1; i <= 5; ++i) {
        // Label i shows character i-1 of the drawn numbers, read through leadingInt. For example,
        // with numbers "38215", label 3 is expected to show leadingInt("2").
        const std::string ch = current.numbers.substr(static_cast<std::size_t>(i - 1), 1);
        EXPECT_EQ(str(form->drawLabel(i)->text()), std::to_string(platform::leadingInt(ch)))
            << "label " << i;
    }

    // 50 rows, newest first, as the history holds them.
    const draws::DrawHistory& history = client->history();
    // The client holds exactly 50 draws at start, and the list mirrors them row for row.
    ASSERT_EQ(history.size(), 50u);
    QTreeWidget* list = form->historyList();
    ASSERT_EQ(list->topLevelItemCount(), 50);
    EXPECT_EQ(history.front().issueSeq, current.issueSeq);
    for (int r = 0; r < 50; ++r) {
        const auto& d = history[static_cast<std::size_t>(r)];
        EXPECT_EQ(str(list->topLevelItem(r)->text(0)), d.issueSeq);
        EXPECT_EQ(str(list->topLevelItem(r)->text(1)), d.numbers);
        if (r > 0) {
            // Each row's full issue must be strictly below the row above it. This proves
            // newest-first order and also rules out a repeated issue.
            EXPECT_LT(d.fullIssue(), history[static_cast<std::size_t>(r - 1)].fullIssue());
        }
    }

    // The plan text, then the statistics block of the honest replay.
    const std::string text = boxText(*client);
    // The plan text is stored with CR LF, so the CRs are removed before comparing it with the box.
    const std::string plan = noCr(client->engine().book().planText(std::string(app::kPlanKind)));
    ASSERT_FALSE(plan.empty());
    // rfind(x, 0) == 0 tests for a prefix: the box starts with the plan, and statisticsOf has
    // already required the statistics block to be last.
    EXPECT_EQ(text.rfind(plan, 0), 0u) << text;
    const auto stats = statisticsOf(text);
    ASSERT_TRUE(stats.has_value()) << text;
    EXPECT_GT(stats->total, 0);
    // Less-or-equal allows lines counted in the total that are neither a hit nor a miss yet, such
    // as a pending one.
    EXPECT_LE(stats->hits + stats->misses, stats->total);
    EXPECT_TRUE(form->planBox()->textCursor().atEnd());

    // Defaults: three periods, the timer running, at most a second apart.
    EXPECT_EQ(str(form->periodCombo()->currentText()), "3");
    EXPECT_EQ(client->formulaPeriods(), 3);
    EXPECT_TRUE(form->countdownTimer()->isActive());
    EXPECT_GT(form->countdownTimer()->interval(), 0);
    // The tick never waits longer than a full second plus the view's slack.
    EXPECT_LE(form->countdownTimer()->interval(), 1000 + draws::MainView::kTickSlackMillis);
    EXPECT_FALSE(form->betCountPanel()->isVisible());
    // Without the bet-count panel the box starts at y = 222. With the panel shown, the panel sits
    // at y 222 and the box moves to 293 and shrinks from 488 to 417. Both changes are the same 71
    // pixels.
    EXPECT_EQ(form->planBox()->geometry(), QRect(5, 222, 530, 488));
}

TEST_F(ClientFixture, CountdownRepaintsOnlyWhenItsTextChanges) {
    ASSERT_TRUE(startService());
    auto client = makeApp(options());
    ASSERT_TRUE(client->start());
    platform::MainForm* form = client->mainForm();
    const std::int64_t next = client->drawClock().nextDrawTime();
    ASSERT_GT(next, 0);
    // Held half a second into the second 90 s before the next draw: the
    // countdown reads 01：30 and stays so.
    m_time.held = (next - 90) * 1000 + 500;
    int ticks = 0;
    // The form is the connection's context, so the counter lambda is dropped together with the
    // form.
    QObject::connect(form->countdownTimer(), &QTimer::timeout, form, [&ticks] { ++ticks; });
    // The first tick shows the held time; by the second its repaint is done.
    ASSERT_TRUE(waitUntil([&] { return ticks >= 2; }, 10000));
    EXPECT_EQ(str(form->countdownLabel()->text()), "01：30");
    // Half a second to the turn of the held second, and the slack.
    EXPECT_EQ(form->countdownTimer()->interval(), 500 + draws::MainView::kTickSlackMillis);

    // Ticks that find the text unchanged leave the label alone; its
    // neighbours are not repainted either.
    PaintCounter label(form->countdownLabel());
    PaintCounter issue(form->currentIssueLabel());
    ASSERT_TRUE(waitUntil([&] { return ticks >= 5; }, 20000));
    EXPECT_EQ(label.paints, 0);
    EXPECT_EQ(issue.paints, 0);

    // The second turns: one repaint of the countdown alone.
    *m_time.held += 1000;
    const int before = ticks;
    ASSERT_TRUE(waitUntil([&] { return ticks > before && label.paints > 0; }, 10000));
    EXPECT_EQ(str(form->countdownLabel()->text()), "01：29");
    // Three further ticks with the same text must not paint the label a second time.
    ASSERT_TRUE(waitUntil([&] { return ticks >= before + 3; }, 20000));
    EXPECT_EQ(label.paints, 1);
    EXPECT_EQ(issue.paints, 0);
}

TEST_F(ClientFixture, LinksGoToTheBrowserOnlyAfterStartupAndOnlyOverHttp) {
    ASSERT_TRUE(startService());
    auto client = makeApp(options());
    ASSERT_TRUE(client->start());
    platform::WebPanel* panel = client->mainForm()->webPanel();
    EXPECT_TRUE(panel->redirectLinks());
    // The web view is created asynchronously after start, so the test waits up to 20 s for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->view() != nullptr; }, 20000));
    platform::HtmlView* view = platform::WebEngineBrowser::htmlView(*panel->view());
    ASSERT_NE(view, nullptr);
    platform::RedirectingPage* page = view->redirectingPage();
    EXPECT_TRUE(page->redirectLinks());
    // noteUserInput marks each navigation as caused by the user, just before a link click in the
    // main frame is decided. A false result means the page itself does not load the URL.
    const auto userClicks = [page](const char* url) {
        page->noteUserInput();
        return page->decideNavigation(QUrl(QString::fromLatin1(url)),
                                      QWebEnginePage::NavigationTypeLinkClicked, true);
    };
    EXPECT_FALSE(userClicks("https://example.org/a"));
    EXPECT_FALSE(userClicks("file:///bin/sh"));
    EXPECT_FALSE(userClicks("javascript:alert(1)"));
    // Of the three clicked URLs, only the https one reached the opener; the file and javascript
    // ones went nowhere.
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], QUrl(QStringLiteral("https://example.org/a")));
}

TEST_F(ClientFixture, NewDrawAddsOneRowAndSettlesThePlan) {
    // Draws further apart than the client's six seconds between attempts, so
    // none is skipped and the pending line is settled by the next period.
    ASSERT_TRUE(startService({QStringLiteral("--demo-interval"), QStringLiteral("8")}));
    // Preset before start(), so the first plan is built with a one-period formula.
    ASSERT_TRUE(config().writeConfig(app::kKeyFormulaPeriods, "1"));
    auto client = makeApp(options());
    ASSERT_TRUE(client->start());
    ASSERT_EQ(client->formulaPeriods(), 1);
    QTreeWidget* list = client->mainForm()->historyList();
    const std::string oldNewest = client->history().front().fullIssue();
    const auto before = statisticsOf(boxText(*client));
    ASSERT_TRUE(before.has_value());

    // The new draw comes from the service's 8-second demo interval. The 45 s limit leaves room for
    // a few intervals and retries.
    ASSERT_TRUE(waitUntil([&] { return list->topLevelItemCount() > 50; }, 45000));
    EXPECT_EQ(list->topLevelItemCount(), 51);
    ASSERT_EQ(client->history().size(), 51u);
    const draws::DrawRecord& fresh = client->history().front();
    // The new head of the history is the client's latest current draw, and the old newest draw
    // moves down to row 1.
    EXPECT_EQ(fresh, client->latestPair().current);
    EXPECT_GT(fresh.fullIssue(), oldNewest);
    EXPECT_EQ(client->history()[1].fullIssue(), oldNewest);
    EXPECT_EQ(str(list->topLevelItem(0)->text(0)), fresh.issueSeq);
    EXPECT_EQ(str(list->topLevelItem(0)->text(1)), fresh.numbers);
    EXPECT_EQ(str(client->mainForm()->currentIssueLabel()->text()), "当前期号：" + fresh.issueSeq);

    // With one period a prediction, the pending line is settled and a new one opened.
    const auto after = statisticsOf(boxText(*client));
    ASSERT_TRUE(after.has_value());
    // One new period adds one line to the total and settles one more line. For example, a total of
    // 40 with 39 settled becomes 41 with 40 settled.
    EXPECT_EQ(after->total, before->total + 1);
    EXPECT_EQ(after->hits + after->misses, before->hits + before->misses + 1);

    // Later work ticks that still see the draw as due do not add it again.
    waitUntil([] { return false; }, 1500);
    std::vector<std::string> issues;
    for (const auto& d : client->history())
        issues.push_back(d.fullIssue());
    // In newest-first order, a draw added twice would show up as two equal neighbours among the
    // top rows.
    for (std::size_t i = 1; i < 10; ++i)
        EXPECT_NE(issues[i], issues[i - 1]);
    EXPECT_EQ(static_cast<std::size_t>(list->topLevelItemCount()), client->history().size());
}

TEST_F(ClientFixture, AWebPanelWhoseRendererWasKilledStaysBlankUntilTheNextDraw) {
    ASSERT_TRUE(startService({QStringLiteral("--demo-interval"), QStringLiteral("8")}));
    auto client = makeApp(options());
    ASSERT_TRUE(client->start());
    platform::WebPanel* panel = client->mainForm()->webPanel();
    // The view pointer goes null while the renderer is gone, so this returns null rather than
    // dereferencing a missing view.
    const auto html = [panel]() -> platform::HtmlView* {
        return panel->view() == nullptr ? nullptr : platform::WebEngineBrowser::htmlView(*panel->view());
    };
    ASSERT_TRUE(waitUntil(
        [&] { return html() != nullptr && html()->page()->renderProcessPid() > 0; }, 60000));
    // The panel's first address, kept to check that the same page is loaded again after recovery.
    const QUrl advert = html()->url();

    // While the page loads it may move to a renderer of its own (a navigation
    // can swap processes), and the one left behind is no longer the page's:
    // kill whichever renders it, until the panel sees its renderer gone.
    qint64 killed = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (panel->rendererGone())
                return true;
            const qint64 pid = html() == nullptr ? 0 : html()->page()->renderProcessPid();
            // Each renderer process is killed once. EXPECT is used instead of ASSERT because a
            // gtest ASSERT cannot be used inside a lambda that returns bool.
            if (pid > 0 && pid != killed) {
                EXPECT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
                killed = pid;
            }
            return false;
        },
        60000));
    // The history size when the renderer is found gone. The view must stay absent until this size
    // grows.
    const std::size_t drawsWhenGone = client->history().size();
    EXPECT_EQ(panel->view(), nullptr);

    // Only after the next draw arrives is the view expected back, within a further 5 s.
    ASSERT_TRUE(waitUntil([&] { return client->history().size() > drawsWhenGone; }, 45000));
    ASSERT_TRUE(waitUntil([&] { return panel->view() != nullptr; }, 5000));
    EXPECT_FALSE(panel->rendererGone());
    // The recreated view runs a live renderer and loads the same address as before.
    EXPECT_TRUE(waitUntil(
        [&] { return html()->page()->renderProcessPid() > 0 && html()->url() == advert; }, 60000));
    EXPECT_TRUE(panel->redirectLinks());
}

TEST_F(ClientFixture, PeriodSwitchStoresTheCountAndTheNextStartSelectsIt) {
    ASSERT_TRUE(startService());
    {
        auto client = makeApp(options());
        ASSERT_TRUE(client->start());
        platform::MainForm* form = client->mainForm();
        const std::string before = boxText(*client);

        // The same count again: nothing changes, nothing is written.
        ASSERT_TRUE(config().writeConfig(app::kKeyFormulaPeriods, "marker"));
        QTest::mouseClick(form->periodSwitchButton(), Qt::LeftButton);
        EXPECT_EQ(config().readConfig(app::kKeyFormulaPeriods, ""), "marker");
        EXPECT_EQ(boxText(*client), before);

        // Index 1 is the item that is stored as "2", as the next checks show.
        form->periodCombo()->setCurrentIndex(1);
        QTest::mouseClick(form->periodSwitchButton(), Qt::LeftButton);
        EXPECT_EQ(config().readConfig(app::kKeyFormulaPeriods, ""), "2");
        EXPECT_EQ(client->formulaPeriods(), 2);
        const std::string after = boxText(*client);
        const std::string plan =
            noCr(client->engine().book().planText(std::string(app::kPlanKind)));
        EXPECT_EQ(after.rfind(plan, 0), 0u);
        EXPECT_NE(after, before);
        EXPECT_TRUE(m_messages.shown.empty());
    }
    // The second client reads the count stored by the first and preselects that item.
    auto again = makeApp(options());
    ASSERT_TRUE(again->start());
    EXPECT_EQ(str(again->mainForm()->periodCombo()->currentText()), "2");
    EXPECT_EQ(again->formulaPeriods(), 2);
}

TEST_F(ClientFixture, PresetPeriodsThatAreNoItemLeaveNoSelection) {
    ASSERT_TRUE(startService());
    // The stored value names no combo item, so nothing is selected and the formula period count
    // falls back to 0.
    ASSERT_TRUE(config().writeConfig(app::kKeyFormulaPeriods, "abc"));
    auto client = makeApp(options());
    ASSERT_TRUE(client->start());
    EXPECT_EQ(client->mainForm()->periodCombo()->currentIndex(), -1);
    EXPECT_EQ(client->formulaPeriods(), 0);
}

TEST_F(ClientFixture, PlanBoxIgnoresTypingCopiesOnCtrlXAndTheCopyButtonCopies) {
    ASSERT_TRUE(startService());
    auto client = makeApp(options());
    ASSERT_TRUE(client->start());
    platform::MainForm* form = client->mainForm();
    platform::PlanTextBox* box = form->planBox();
    const QString text = box->toPlainText();
    // What the plan view wrote: the plan text and its statistics, CR LF.
    const std::string written = planBoxBytes(*client);
    // The first LF directly follows the first CR, so the written bytes use CR LF rather than bare
    // LF.
    ASSERT_NE(written.find("\r\n"), std::string::npos);
    ASSERT_EQ(written.find('\n'), written.find("\r\n") + 1);

    box->setFocus();
    // Typing, Backspace and Return must all leave the text as it was.
    QTest::keyClicks(box, QStringLiteral("abc 12"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->toPlainText(), text);

    // A sentinel value makes sure a clipboard left over from an earlier step cannot satisfy the
    // check.
    QApplication::clipboard()->setText(QStringLiteral("-"));
    box->selectAll();
    // Ctrl+X copies but does not cut: the text stays, and the clipboard gets the CR LF bytes
    // rather than the box's LF text.
    QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(box->toPlainText(), text);
    EXPECT_EQ(str(QApplication::clipboard()->text()), written);

    QApplication::clipboard()->setText(QStringLiteral("-"));
    // Moving the window gives nonzero offsets, so the tip target check also covers adding the
    // window position.
    client->mainForm()->move(40, 30);
    QTest::mouseClick(form->copyButton(), Qt::LeftButton);
    EXPECT_EQ(str(QApplication::clipboard()->text()), written);
    platform::BalloonTip* tip = form->balloonTip();
    EXPECT_EQ(str(tip->text()), "已复制到剪辑版");
    const QRect b = form->copyButton()->geometry();
    // The tip points at the middle of the button's top edge in screen terms. For example, with the
    // window at (40,30) and a button at (400,180) that is 80 wide, the target is (480,210).
    EXPECT_EQ(tip->target(), QPoint(form->x() + b.x() + b.width() / 2, form->y() + b.y()));
}

TEST_F(ClientFixture, ClicksAreAnsweredWhileAFetchHangsAndPlanCommandsWaitForIt) {
    ASSERT_TRUE(startService());
    app::ApplicationOptions o = options();
    // A 3 s time-out lets the hanging fetch end by itself well within the 30 s wait below.
    o.httpTimeoutMillis = 3000;
    auto client = makeApp(o);
    ASSERT_TRUE(client->start());
    platform::MainForm* form = client->mainForm();
    const std::string written = planBoxBytes(*client);

    // The service now takes connections and never answers; the next draw is due.
    m_service.freeze();
    // Moving the clock to the next draw time makes a fetch due while the frozen service never
    // answers.
    m_time.passTime(client->drawClock().nextDrawTime());

    QApplication::clipboard()->setText(QStringLiteral("-"));
    bool clicked = false;
    bool copiedWhileWaiting = false;
    bool clearedWhileWaiting = false;
    // Records whether the fetch was still busy at the moment the clipboard received the plan
    // bytes.
    QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, form, [&] {
        if (str(QApplication::clipboard()->text()) == written)
            copiedWhileWaiting = client->drawClock().fetchBusy();
    });
    // Runs inside the fetch's wait, as any timer does.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!client->drawClock().fetchBusy())
            return;
        if (!clicked) {
            // The queued clicks are delivered by whichever loop runs next, which here is the wait
            // inside the fetch.
            postClick(form->copyButton());
            postClick(form->clearPlanButton());
            clicked = true;
        }
        // Any message shown while the fetch is busy means clearing ran during the fetch instead of
        // waiting for it.
        if (!m_messages.shown.empty())
            clearedWhileWaiting = true;
    });
    probe.start(5);
    // Done once the clicks have been sent and the fetch has ended, here by its time-out.
    ASSERT_TRUE(waitUntil([&] { return clicked && !client->drawClock().fetchBusy(); }, 30000));
    probe.stop();
    EXPECT_TRUE(copiedWhileWaiting) << "the copy button filled the clipboard during the fetch";
    EXPECT_EQ(str(QApplication::clipboard()->text()), written);
    EXPECT_FALSE(clearedWhileWaiting) << "clearing the plan waits for the fetch";
    // After the fetch ends, the clear command runs and shows its one message.
    ASSERT_TRUE(waitUntil([&] { return !m_messages.shown.empty(); }, 5000));
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].text, "清理成功！计划已经重新获取。");
}

TEST_F(ClientFixture, CloseDuringAHangingFetchEndsTheWait) {
    ASSERT_TRUE(startService());
    app::ApplicationOptions o = options();
    // The time-out is far beyond the 30 s wait below, so it cannot be what ends the fetch.
    o.httpTimeoutMillis = 120'000;
    // Ends the loops as the program does: every loop that runs, the fetch's
    // wait included.
    o.leaveEventLoop = [](int code) { QCoreApplication::exit(code); };
    auto client = makeApp(o);
    ASSERT_TRUE(client->start());
    platform::MainForm* form = client->mainForm();
    m_service.freeze();
    m_time.passTime(client->drawClock().nextDrawTime());

    bool clicked = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (client->drawClock().fetchBusy() && !clicked) {
            postClick(form->closeButton());
            clicked = true;
        }
    });
    probe.start(5);
    // Far below the two exchanges' time-outs: only the close can end the wait.
    ASSERT_TRUE(waitUntil([&] { return clicked && !client->drawClock().fetchBusy(); }, 30000));
    EXPECT_FALSE(form->isVisible());
    // An exit outside exec() would end every later wait at once; exec()
    // clears it when it returns.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Records the countdown label as each message is shown.
class LabelAtMessage final : public platform::MessageSink {
public:
    // Records each message together with the countdown label's text at the moment it is shown. The
    // label is empty until form is set.
    void information(const std::string& text, const std::string&) override {
        shown.push_back(text);
        labels.push_back(form ? str(form->countdownLabel()->text()) : std::string());
    }
    bool confirm(const std::string& text, const std::string& caption) override {
        information(text, caption);
        // Declines every confirmation, after recording it like an information message.
        return false;
    }
    platform::MainForm* form = nullptr;
    std::vector<std::string> shown;
    std::vector<std::string> labels;
};

// A plan command clicked while the fetch of the due draw hangs on a service
// that never answers ends the wait (the exchanges' time-outs are ten
// minutes) and runs, having said that it waits for the draw service.
TEST_F(ClientFixture, APlanCommandCutsAHangingFetchShort) {
    ASSERT_TRUE(startService());
    app::ApplicationOptions o = options();
    // Ten-minute time-outs mean that only the clear command, or the watchdog close, can end the
    // fetch inside this test.
    o.httpTimeoutMillis = 600'000;
    LabelAtMessage messages;
    auto client = makeApp(o, messages);
    ASSERT_TRUE(client->start());
    platform::MainForm* form = client->mainForm();
    // The form exists only after start(), so the recorder learns about it here.
    messages.form = form;
    m_service.freeze();
    m_time.passTime(client->drawClock().nextDrawTime());

    bool clicked = false;
    bool watchdog = false;
    QElapsedTimer sinceStart;
    sinceStart.start();
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (client->drawClock().fetchBusy() && !clicked) {
            postClick(form->clearPlanButton());
            clicked = true;
        }
        // The waits run inside this probe's loop: should the command leave
        // the fetch waiting, closing the window is what ends it.
        if (!watchdog && messages.shown.empty() && sinceStart.elapsed() > 90'000) {
            watchdog = true;
            client->closeMainWindow();
        }
    });
    probe.start(5);
    ASSERT_TRUE(waitUntil([&] { return !messages.shown.empty() || watchdog; }, 120'000));
    probe.stop();
    EXPECT_FALSE(watchdog) << "the fetch went on waiting after the command";
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(client->drawClock().fetchBusy());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], "清理成功！计划已经重新获取。");
    // While the command waited for the fetch, the countdown label showed this waiting text.
    EXPECT_EQ(messages.labels[0], "等待开奖服务……");
    const platform::TransparentLabel* label = form->countdownLabel();
    // The waiting text must fit the label's width in the label's own font.
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(qs(messages.labels[0])), label->width())
        << "the whole text fits";
    // The busy cursor must have been restored once the command finished.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor is gone";
}

// What a message box showed, read while it was open.
struct SeenBox {
    // AutoText as the default means that a box without the main label fails the plain-text check.
    // adviceFormat defaults to PlainText because many boxes have no informative line.
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextFormat adviceFormat = Qt::PlainText;  // of the line under it, if any
    std::string text;
};

// Reads every modal message box that comes up, clicks all over its text as a
// curious user would, and closes it: Cancel where it has one, else OK.
class BoxReader {
public:
    // Polls every 20 ms. Timers also fire inside a message box's modal loop, so boxes are read
    // while they are open.
    BoxReader() {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { look(); });
        m_poll.start(20);
    }
    std::vector<SeenBox> seen;

private:
    void look() {
        // m_last is a QPointer: a deleted box leaves it null, so a new box created at the same
        // address is still read.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box == m_last)
            return;
        m_last = box;
        SeenBox read;
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            read.format = label->textFormat();
            read.text = str(label->text());
            // Clicks every 4 pixels across the label, so any link in the text would be clicked at
            // least once.
            for (int y = 1; y < label->height(); y += 4) {
                for (int x = 1; x < label->width(); x += 4)
                    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(x, y));
            }
        }
        if (auto* advice = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            read.adviceFormat = advice->textFormat();
        seen.push_back(read);
        // Cancel is preferred, so an update prompt is declined; otherwise OK, and for a box with
        // neither button, reject.
        if (QAbstractButton* cancel = box->button(QMessageBox::Cancel))
            cancel->click();
        else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }

    QPointer<QMessageBox> m_last;
    QTimer m_poll;
};

// The service's words in a message box stay words: a link in a refusal, or in
// the announced version of the update prompt or of the notice that a new
// version exists, is shown as written, and clicking it opens nothing.
TEST_F(ClientFixture, ServiceTextInMessageBoxesIsPlainText) {
    const std::string version = "2<a href=\"file:///etc/passwd\">更新说明</a>";
    const std::string refusal =
        "请<a href=\"evilscheme://x\">点此</a>或<a href=\"file:///etc/passwd\">此处</a>";
    // The version string, which contains a link, lands in the announcement exactly as the service
    // sent it.
    const std::string announced = std::string(app::kSoftwareName) + "已经更新至" + version + "\r\n";
    struct Case {
        const char* what;
        bool refuse;
        bool releaseKey;        // the update is offered, else only announced
        std::string shownFrom;  // how the first box's text begins
        bool started;
    };
    // Declining the offered update ends startup, while a notice alone lets startup finish. The
    // refusal ends startup with the service's code 7 in the text.
    const Case cases[] = {
        {"update prompt", false, true, announced + "点击确定立即更新", false},
        {"update notice", false, false, announced, true},
        {"refusal", true, true, "初始化连接服务器失败！：" + refusal + " 错误代码：7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TestServer service;
        service.with([&](testing::FakeService& s) {
            // The init payload is parsed, its version is replaced and it is written back, so the
            // fake service announces the linked version.
            auto init = nlohmann::json::parse(s.initPayload);
            init["version"] = version;
            s.initPayload = init.dump();
            if (c.refuse)
                s.callAnswer =
                    nlohmann::json{{"errcode", 7}, {"msg", refusal}, {"data", ""}}.dump();
        });
        app::ApplicationOptions o = options();
        // Both the primary and the fallback address point at the fake service, so no case reaches
        // the real service.
        o.addresses = {service.url("/appinit.php"), service.url("/appinit.php")};
        o.updaterHasReleaseKey = c.releaseKey;
        // Records any attempt to open file, custom, http or https URLs on the desktop, so clicks
        // on link text can be detected.
        testing::DesktopUrlRecorder desktop({QStringLiteral("file"), QStringLiteral("evilscheme"),
                                             QStringLiteral("http"), QStringLiteral("https")});
        // Real message boxes are used here so that their label formats and link handling can be
        // checked.
        platform::QtMessageSink boxes;
        auto client = makeApp(o, boxes);
        // Created before start(), so its timer is already running when the first modal box opens
        // inside start().
        BoxReader reader;
        EXPECT_EQ(client->start(), c.started);
        ASSERT_FALSE(reader.seen.empty());
        // The first box must begin with the expected text, the link markup included as written.
        EXPECT_EQ(reader.seen[0].text.rfind(c.shownFrom, 0), 0u) << reader.seen[0].text;
        for (const SeenBox& box : reader.seen) {
            EXPECT_EQ(box.format, Qt::PlainText) << box.text;
            EXPECT_EQ(box.adviceFormat, Qt::PlainText) << box.text;
        }
        EXPECT_TRUE(desktop.opened.empty()) << str(desktop.opened.front().toString());
        EXPECT_TRUE(m_opened.empty());
        EXPECT_TRUE(m_launches.empty());
    }
}

TEST_F(ClientFixture, ClearPlanRebuildsAndSaysSo) {
    ASSERT_TRUE(startService());
    auto client = makeApp(options());
    ASSERT_TRUE(client->start());
    QTest::mouseClick(client->mainForm()->clearPlanButton(), Qt::LeftButton);
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].text, "清理成功！计划已经重新获取。");
    EXPECT_EQ(m_messages.shown[0].caption, "信息：");
    EXPECT_TRUE(statisticsOf(boxText(*client)).has_value());
}

TEST_F(ClientFixture, UpdatePromptOnlyForANewerNumberAndCancelEndsStartup) {
    struct Case {
        const char* announced;
        const char* current;
        bool prompt;
    };
    // Versions compare as decimal numbers: 1.2 is above 1.15, 1.10 equals 1.1 and is below 1.9, a
    // non-number never prompts, and equal numbers do not prompt.
    const Case cases[] = {
        {"1.2", "1.15", true},
        {"1.10", "1.9", false},
        {"1.x", "1.9", false},
        {"1.15", "1.15", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.announced) + " vs " + c.current);
        // Each case gets its own service and database, announcing that case's version.
        DrawServiceProcess service;
        QTemporaryDir dir;
        ASSERT_TRUE(service.start(dir.filePath(QStringLiteral("draws.db")),
                                  {QStringLiteral("--announce-version"), qs(c.announced)}));
        m_messages.shown.clear();
        // Answering false declines the prompt, as the Cancel button would.
        m_messages.answer = false;  // Cancel
        app::ApplicationOptions o = options();
        o.addresses.primary = service.initUrl();
        o.programVersion = c.current;
        o.updaterHasReleaseKey = true;
        auto client = makeApp(o);
        const bool started = client->start();
        EXPECT_EQ(started, !c.prompt);
        if (c.prompt) {
            ASSERT_EQ(m_messages.shown.size(), 1u);
            EXPECT_TRUE(m_messages.shown[0].question);
            EXPECT_EQ(m_messages.shown[0].text, std::string(app::kSoftwareName) + "已经更新至" +
                                                    c.announced + "\r\n点击确定立即更新");
            // After a declined update neither window was created, and neither the launcher nor the
            // end callback was called.
            EXPECT_EQ(client->mainForm(), nullptr);
            EXPECT_EQ(client->statusForm(), nullptr);
        } else {
            EXPECT_TRUE(m_messages.shown.empty());
        }
        EXPECT_TRUE(m_launches.empty());
        EXPECT_TRUE(m_endCodes.empty());
    }
}

TEST_F(ClientFixture, UpdateAcceptedHandsOverAndEnds) {
    ASSERT_TRUE(startService({QStringLiteral("--announce-version"), QStringLiteral("1.2")}));
    // Accepting the prompt hands over to the updater.
    m_messages.answer = true;
    app::ApplicationOptions o = options();
    o.updaterHasReleaseKey = true;
    auto client = makeApp(o);
    EXPECT_FALSE(client->start());
    ASSERT_EQ(m_launches.size(), 1u);
    // In order: software name, running version, announced version, the update address from the
    // init record, and the program file name with the platform's executable suffix.
    const auto& v = m_launches[0].values;
    EXPECT_EQ(v[0], app::kSoftwareName);
    EXPECT_EQ(v[1], "1.15");
    EXPECT_EQ(v[2], "1.2");
    EXPECT_EQ(v[3], client->initRecord().proupurl);
    EXPECT_FALSE(v[3].empty());
    EXPECT_EQ(v[4], std::string(app::kProgramFileName) + std::string(platform::executableSuffix()));
    // Handing over ends the program with exit code 0, once.
    EXPECT_EQ(m_endCodes, std::vector<int>{0});
}

// An updater that trusts no key installs nothing, and an installed copy's
// files belong to the package manager: the client then only says that a new
// version exists and where to get it, and carries on.
TEST_F(ClientFixture, WithoutASelfUpdateANewVersionIsOnlyAnnounced) {
    ASSERT_TRUE(startService({QStringLiteral("--announce-version"), QStringLiteral("1.2")}));
    const struct {
        const char* name;
        bool releaseKey;
        bool installed;
    } cases[] = {
        {"updater without a release key", false, false},
        {"installed copy", true, true},
        {"installed copy without a release key", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir programDir;
        ASSERT_TRUE(programDir.isValid());
        if (c.installed) {
            // A marker file in the program folder makes the client treat itself as an installed
            // copy.
            ASSERT_TRUE(platform::writeBytes(
                str(programDir.filePath(QStringLiteral("installed-copy"))), "installed\n"));
        }
        m_messages.shown.clear();
        m_messages.answer = true;
        app::ApplicationOptions o = options();
        o.programDirectory = str(programDir.path());
        o.updaterHasReleaseKey = c.releaseKey;
        auto client = makeApp(o);
        ASSERT_TRUE(client->start());
        // An installed copy reports InstalledCopy even when it has a release key; otherwise the
        // missing key is reported.
        EXPECT_EQ(client->selfUpdate(),
                  c.installed ? app::SelfUpdate::InstalledCopy : app::SelfUpdate::NoReleaseKey);
        ASSERT_EQ(m_messages.shown.size(), 1u);
        const std::string& text = m_messages.shown[0].text;
        EXPECT_FALSE(m_messages.shown[0].question);
        // The notice begins like the update prompt but asks no question and includes the homepage.
        EXPECT_EQ(text.rfind(std::string(app::kSoftwareName) + "已经更新至1.2\r\n", 0), 0u) << text;
        EXPECT_NE(text.find(app::homepage()), std::string::npos) << text;
        EXPECT_TRUE(client->mainForm()->isVisible());
        EXPECT_TRUE(m_launches.empty());
        EXPECT_TRUE(m_endCodes.empty());
        // No updater file was written into the program folder.
        EXPECT_FALSE(platform::fileExists(str(programDir.filePath(QStringLiteral("更新器")))));
    }
}

TEST_F(ClientFixture, NothingListeningShowsTheErrorAndEndsStartup) {
    app::ApplicationOptions o = options();
    // Both addresses use a port with nothing listening, so both connection attempts fail.
    o.addresses = {"http://127.0.0.1:" + std::to_string(testing::closedPort()) + "/appinit.php",
                   "http://127.0.0.1:" + std::to_string(testing::closedPort()) + "/appinit.php"};
    auto client = makeApp(o);
    EXPECT_FALSE(client->start());
    ASSERT_EQ(m_messages.shown.size(), 1u);
    // The service client's own words, in a warning, and what to do about it.
    EXPECT_EQ(m_messages.shown[0].text, "初始化连接服务器失败！：服务器访问失败! 错误代码：9999");
    EXPECT_EQ(m_messages.shown[0].caption, "信息：");
    EXPECT_TRUE(m_messages.shown[0].warning);
    const std::string& advice = m_messages.shown[0].advice;
    EXPECT_NE(advice.find("启动开奖服务"), std::string::npos) << advice;
    EXPECT_NE(advice.find("systemctl --user start quorsa-draw-service"), std::string::npos) << advice;
    // The advice must be a single line.
    EXPECT_EQ(advice.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(client->mainForm(), nullptr);
    EXPECT_EQ(client->statusForm(), nullptr);
}

TEST_F(ClientFixture, FallbackAddressServesWhenThePrimaryIsDown) {
    ASSERT_TRUE(startService());
    app::ApplicationOptions o = options();
    // The primary address refuses connections; the fallback is the live service, which supplies
    // the full 50 draws.
    o.addresses = {"http://127.0.0.1:" + std::to_string(testing::closedPort()) + "/appinit.php",
                   m_service.initUrl()};
    auto client = makeApp(o);
    ASSERT_TRUE(client->start());
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_EQ(client->history().size(), 50u);
}

TEST_F(ClientFixture, LeftOverUpdaterIsDeletedAtStart) {
    const QString path = m_dir.filePath(QStringLiteral("更新器"));
    // A stale updater left in the working folder is deleted when the application is constructed,
    // before start().
    ASSERT_TRUE(platform::writeBytes(str(path), "old"));
    auto client = makeApp(options());
    EXPECT_EQ(client->updaterPath(), str(path));
    EXPECT_FALSE(platform::fileExists(str(path)));
}

TEST_F(ClientFixture, BetCountVariantLaysOutThePanelAndAppliesCounts) {
    ASSERT_TRUE(startService());
    app::ApplicationOptions o = options();
    // The name's range 10-50 gives the slider limits. The part before the range is the bet plan
    // prefix.
    o.planKind = "测试计划10-50注";
    auto client = makeApp(o);
    ASSERT_TRUE(client->start());
    platform::MainForm* form = client->mainForm();
    EXPECT_EQ(client->settings().betPlanPrefix, "测试计划");
    EXPECT_TRUE(form->betCountPanel()->isVisible());
    EXPECT_TRUE(form->usesBetCountBackground());
    EXPECT_EQ(form->betCountPanel()->pos(), QPoint(5, 222));
    EXPECT_EQ(form->planBox()->geometry(), QRect(5, 293, 530, 417));
    EXPECT_EQ(form->betCountSlider()->minimum(), 10);
    EXPECT_EQ(form->betCountSlider()->maximum(), 50);
    // "选择注数" missing: the midpoint.
    EXPECT_EQ(form->betCountSlider()->position(), 30);
    EXPECT_EQ(str(form->betCountEdit()->text()), "30");
    EXPECT_EQ(client->planView().planName(), "测试计划30注");

    struct Case {
        const char* typed;
        const char* applied;
    };
    // Typed counts are clamped to the range: 70 becomes 50, 3 becomes 10, and 42 is kept.
    const Case cases[] = {{"70", "50"}, {"3", "10"}, {"42", "42"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        m_messages.shown.clear();
        form->betCountEdit()->setText(QString::fromUtf8(c.typed));
        QTest::mouseClick(form->betCountApplyButton(), Qt::LeftButton);
        EXPECT_EQ(str(form->betCountEdit()->text()), c.applied);
        EXPECT_EQ(config().readConfig(app::kKeyBetCount, ""), c.applied);
        EXPECT_EQ(client->planView().planName(), std::string("测试计划") + c.applied + "注");
        // The formula parser may have its say (default caption) before.
        ASSERT_FALSE(m_messages.shown.empty());
        EXPECT_EQ(m_messages.shown.back().text, "更改获取注数成功！");
        EXPECT_EQ(m_messages.shown.back().caption, "信息：");
        // Every message before the final confirmation carries the default, empty caption.
        for (std::size_t i = 0; i + 1 < m_messages.shown.size(); ++i) {
            EXPECT_EQ(m_messages.shown[i].caption, "") << m_messages.shown[i].text;
        }
    }

    // Moving the slider updates the edit box immediately.
    form->betCountSlider()->setPosition(20);
    EXPECT_EQ(str(form->betCountEdit()->text()), "20");
}

// The window active, as a player's is, so keys and Tab reach it.
bool activate(QWidget* window) {
    // Both calls are made and then the test waits, because activation is asynchronous on the
    // window system.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

TEST_F(ClientFixture, TabReachesEveryButtonInReadingOrderAndMarksIt) {
    ASSERT_TRUE(startService());
    auto client = makeApp(options());
    ASSERT_TRUE(client->start());
    platform::MainForm* form = client->mainForm();
    ASSERT_TRUE(activate(form));
    // The panel's page is up: it is reached by a click, not by Tab.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->webPanel()->view() != nullptr; }, 20000));
    ASSERT_EQ(QApplication::focusWidget(), form->planBox()) << "the plan has the focus at start";

    std::vector<std::string> reached;
    // At most 20 Tab presses, so a focus chain that never returns to the plan box still ends.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (now == form->planBox())
            break;
        reached.push_back(str(now->objectName()));
    }
    const std::vector<std::string> order = {
        "组合框_公式期数", "超级按钮_期数切换", "超级按钮_清理计划", "超级按钮_复制",
        "超级列表框_历史开奖", "按钮_计划板", "按钮_设置", "按钮_走势分析", "图形按钮2", "图形按钮1"};
    EXPECT_EQ(reached, order) << "and Tab comes round to the plan again";

    // Our own drawn buttons show where the focus is: an amber frame.
    const std::pair<const char*, QWidget*> drawn[] = {
        {"切换", form->periodSwitchButton()}, {"清理计划", form->clearPlanButton()},
        {"复制", form->copyButton()},         {"最小化", form->minimiseButton()},
        {"关闭", form->closeButton()}};
    for (const auto& [name, button] : drawn) {
        SCOPED_TRACE(name);
        // Focus goes to the plan box first, so the first grab shows the button without its focus
        // frame.
        form->planBox()->setFocus(Qt::TabFocusReason);
        const QImage plain = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        const QImage marked = button->grab().toImage();
        // One pixel inside the left edge at mid height, where the frame is drawn, must change
        // colour and be amber: strong red, middling green, little blue.
        const QColor edge = marked.pixelColor(1, marked.height() / 2);
        EXPECT_NE(plain.pixelColor(1, plain.height() / 2), edge);
        EXPECT_GT(edge.red(), 200);
        EXPECT_TRUE(edge.green() > 90 && edge.green() < 210) << edge.green();
        EXPECT_LT(edge.blue(), 90);
    }
    form->copyButton()->setFocus(Qt::TabFocusReason);
    // Saves a picture of the window with the copy button focused into the build's pictures folder.
    form->grab().save(QString::fromUtf8(QUORSA_PICTURES) + QStringLiteral("/focus_on_copy.png"));
}

TEST_F(ClientFixture, CtrlCWithoutASelectionAndTheCopyButtonByKeyCopyThePlansOwnBytes) {
    ASSERT_TRUE(startService());
    auto client = makeApp(options());
    ASSERT_TRUE(client->start());
    platform::MainForm* form = client->mainForm();
    ASSERT_TRUE(activate(form));
    platform::PlanTextBox* box = form->planBox();
    // What the plan engine made of the plan, CR LF and all.
    const std::string written = planBoxBytes(*client);
    ASSERT_NE(written.find("\r\n"), std::string::npos);
    QClipboard* clipboard = QApplication::clipboard();

    struct Case {
        const char* where;
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Each key must copy the whole plan bytes and show the copy tip, just as clicking the copy
    // button does.
    const Case cases[] = {
        {"plan box, nothing selected", box, Qt::Key_C, Qt::ControlModifier},
        {"plan box, Ctrl+X", box, Qt::Key_X, Qt::ControlModifier},
        {"the period switch", form->periodSwitchButton(), Qt::Key_C, Qt::ControlModifier},
        {"the copy button, Space", form->copyButton(), Qt::Key_Space, Qt::NoModifier},
        {"the copy button, Return", form->copyButton(), Qt::Key_Return, Qt::NoModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Moving the cursor to the end clears any selection, so Ctrl+C in the plan box has nothing
        // selected.
        box->moveCursor(QTextCursor::End);
        c.focus->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.focus->hasFocus());
        clipboard->setText(QStringLiteral("-"));
        // The tip is hidden first, so its visibility afterwards shows that this key press showed
        // it.
        form->balloonTip()->hide();
        QTest::keyClick(c.focus, c.key, c.modifiers);
        EXPECT_EQ(str(clipboard->text()), written);
        EXPECT_TRUE(form->balloonTip()->isVisible()) << "told as the copy button tells";
        EXPECT_EQ(str(form->balloonTip()->text()), "已复制到剪辑版");
    }

    // A selection is what Ctrl+C copies, not the whole plan.
    box->setFocus();
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(0);
    // Selects the first three characters. Ctrl+C must then copy only the selection.
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    clipboard->setText(QStringLiteral("-"));
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(str(clipboard->text()), written.substr(0, 3));
}

TEST_F(ClientFixture, EscapeClosesTheAnalysisWindow) {
    ASSERT_TRUE(startService());
    auto client = makeApp(options());
    ASSERT_TRUE(client->start());
    client->openAnalysis();
    QWidget* analysis = client->analysisWindow();
    ASSERT_NE(analysis, nullptr);
    ASSERT_TRUE(activate(analysis));
    // Escape hides the analysis window and leaves the main window open.
    QTest::keyClick(analysis, Qt::Key_Escape);
    EXPECT_FALSE(analysis->isVisible());
    EXPECT_TRUE(client->mainForm()->isVisible());
}

// Counts the views it is asked for, which the web engine makes.
class CountingEngine final : public platform::BrowserEngine {
public:
    std::unique_ptr<platform::BrowserView> createView(const platform::UrlOpener& opener,
                                                      const QColor& background,
                                                      QWidget* parent) override {
        // Counts each request, then forwards it to a real web engine browser.
        ++made;
        return m_engine.createView(opener, background, parent);
    }
    int made = 0;

private:
    platform::WebEngineBrowser m_engine;
};

TEST_F(ClientFixture, ThePanelSwitchedOffAsksTheWebEngineForNothingUntilSwitchedOn) {
    ASSERT_TRUE(startService());
    const QString settings = m_dir.filePath(QStringLiteral("config/通知.ini"));
    QDir().mkpath(QFileInfo(settings).absolutePath());
    // The panel is switched off in the notice settings before start, so no view should be created.
    QSettings(settings, QSettings::IniFormat).setValue(QStringLiteral("window/webPanel"), false);
    CountingEngine engine;
    app::ApplicationOptions o = options();
    o.browserEngine = &engine;
    auto client = makeApp(o);
    ASSERT_TRUE(client->start());
    platform::WebPanel* panel = client->mainForm()->webPanel();
    // The address the service gave for the panel, as a link.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->addressLink()->isVisible(); }, 20000));
    EXPECT_EQ(engine.made, 0);
    EXPECT_EQ(panel->view(), nullptr);
    ASSERT_FALSE(panel->url().isEmpty());
    EXPECT_TRUE(panel->addressLink()->text().contains(panel->url().toString()));

    QAction* toggle = client->trayNotices()->action(app::TrayNotices::Switch::WebPanel);
    EXPECT_EQ(str(toggle->text()), "显示网页面板");
    EXPECT_FALSE(toggle->isChecked());
    // Switching the panel on creates exactly one view, gives it the link rule and stores true in
    // the settings.
    toggle->trigger();
    EXPECT_EQ(engine.made, 1);
    ASSERT_NE(panel->view(), nullptr);
    EXPECT_TRUE(panel->view()->redirectLinks()) << "the view takes the link rule";
    EXPECT_TRUE(QSettings(settings, QSettings::IniFormat).value(QStringLiteral("window/webPanel")).toBool());

    // Switching it off again removes the view and brings the address link back.
    toggle->trigger();
    EXPECT_EQ(panel->view(), nullptr);
    EXPECT_TRUE(panel->addressLink()->isVisible());
}

TEST_F(ClientFixture, MinimiseAndCloseButtons) {
    ASSERT_TRUE(startService());
    auto client = makeApp(options());
    ASSERT_TRUE(client->start());
    platform::MainForm* form = client->mainForm();
    QTest::mouseClick(form->minimiseButton(), Qt::LeftButton);
    EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
    // Closing hides the main window. The end callback is a recorder here, so the test process
    // keeps running.
    QTest::mouseClick(form->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

TEST(StatusFormPort, CloseRequestEndsTheProgramThroughTheCallback) {
    int requests = 0;
    // Closing the status form is expected to reach only this callback, counted once.
    app::StatusFormPort port([&requests] { ++requests; });
    draws::StatusWindow status(port);
    ASSERT_TRUE(status.show("正在连接服务器……"));
    ASSERT_NE(port.form(), nullptr);
    EXPECT_EQ(str(port.form()->messageLabel()->text()), "正在连接服务器……");
    EXPECT_TRUE(port.form()->isVisible());
    // Calls closeRequested by name through Qt's meta-object system, as though the form's close had
    // been used.
    QMetaObject::invokeMethod(port.form(), "closeRequested");
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(status.close());
    // Closing the status window releases the form from the port.
    EXPECT_EQ(port.form(), nullptr);
}

}  // namespace
}  // namespace quorsa
