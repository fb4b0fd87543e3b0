// The plan board and the exports of the whole client against the bundled
// draw service on loopback, driven through the windows as a player would.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/analysis_window.h"
#include "app/application.h"
#include "app/hit_rate_chart.h"
#include "app/plan_board_window.h"
#include "app/tray_notices.h"
#include "app/trend_chart.h"
#include "app/trend_model.h"
#include "draws/plan_statistics.h"
#include "platform/desktop/desktop_outlets.h"
#include "platform/gui/main_form.h"
#include "platform/gui/plan_text_box.h"
#include "platform/messages.h"
#include "platform/time_source.h"
#include "tests/app/backtest_report.h"
#include "tests/app/client_options.h"
#include "tests/app/gui_support.h"
#include "tests/app/recording_outlets.h"
#include "tests/platform_desktop/notification_server.h"

namespace quorsa {
namespace {

using testing::DrawServiceProcess;
using testing::waitUntil;

// Converts Qt text to a UTF-8 std::string, so it can be compared with the UTF-8 literals in the
// expectations.
std::string str(const QString& text) {
    return text.toStdString();
}

// Returns an empty array when the file cannot be opened. A missing export then fails its content
// checks rather than erroring out.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using testing::RecordingAnnouncer;
using testing::RecordingChime;

// Each test gets a fresh temporary folder that holds the service database, the client settings and
// every export. The recording chime and announcer capture the sounds and speech the client
// produces, and the opener reports success for any URL.
class BoardFixture : public ::testing::Test {
protected:
    // Every path below lies inside this folder, so a folder that failed to be created stops the
    // test before anything starts.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Starts the draw service on a database in the test's folder and passes any options straight
    // through.
    bool startService(const QStringList& options = {}) {
        return m_service.start(m_dir.filePath(QStringLiteral("draws.db")), options);
    }

    // The client with its settings in the test's folder; a second call is the
    // next start of the same installation.
    std::unique_ptr<app::Application> startClient(const QString& busAddress = {}) {
        app::ApplicationOptions o = testing::clientOptions(m_service, QDir(m_dir.path()));
        o.notificationBusAddress = str(busAddress);
        o.noticePicturesDirectory = str(m_dir.filePath(QStringLiteral("pictures")));
        o.autostartDirectory = str(m_dir.filePath(QStringLiteral("autostart")));
        o.chime = &m_chime;
        o.announcer = &m_announcer;
        // Both this hook and the integer callback passed to the constructor do nothing, so the
        // client cannot use them to act on the test process.
        o.leaveEventLoop = [](int) {};
        auto client = std::make_unique<app::Application>(
            o, m_time, m_messages, m_opener, [](int) {},
            [](const std::string&, const std::string&, const std::string&, const std::string&,
               const std::string&) {});
        // A client that fails to start comes back as null, and callers assert against that.
        if (!client->start())
            return nullptr;
        return client;
    }

    QString settingsPath() const { return m_dir.filePath(QStringLiteral("config/通知.ini")); }

    // plan-backtest --report --json over exactly these draws.
    nlohmann::json backtestReport(const draws::DrawHistory& draws, const std::string& plan,
                                  int periods) {
        // The draws file sits in the test folder, and WriteOnly truncation overwrites it on each
        // call.
        return testing::backtestReport(QStringLiteral(QUORSA_PLAN_BACKTEST),
                                       m_dir.filePath(QStringLiteral("board_draws.txt")), draws, plan,
                                       periods);
    }

    // Clicks the check box of a table cell where the style draws it.
    static void clickCheckBox(QTableView* table, const QModelIndex& index) {
        // Builds the style option the view would use, so the style can compute where the check
        // indicator sits inside the cell. The box need not lie at the cell's centre.
        QStyleOptionViewItem option;
        option.initFrom(table->viewport());
        option.rect = table->visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table);
        // Item views take mouse events on their viewport, so the click goes there, at the box's
        // centre.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box.center());
    }

    // Declared first so it is destroyed last, after the service whose database lives inside it.
    QTemporaryDir m_dir;
    DrawServiceProcess m_service;
    platform::SystemTime m_time;
    platform::RecordingMessages m_messages;
    platform::UrlOpener m_opener{[](const QUrl&) { return true; }};
    RecordingChime m_chime;
    RecordingAnnouncer m_announcer;
};

TEST_F(BoardFixture, PlansAddedInTheWindowFollowNewDrawsBringNoticesAndComeBackAfterARestart) {
    // A private bus with a notification server on it receives the client's desktop notices, so
    // they can be inspected below.
    testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    testing::NotificationServer server;
    ASSERT_TRUE(server.start(bus.address()));
    // The wait for a fresh draw further down depends on the service producing draws while the test
    // runs, which this option is passed for.
    ASSERT_TRUE(startService({QStringLiteral("--demo-interval"), QStringLiteral("8")}));
    auto client = startClient(bus.address());
    ASSERT_NE(client, nullptr);
    platform::MainForm* form = client->mainForm();
    auto* button = form->findChild<QPushButton*>(QStringLiteral("按钮_计划板"));
    ASSERT_NE(button, nullptr);
    // The board button must sit left of both other buttons and, per the next check, inside the top
    // 33 pixels.
    for (const char* other : {"按钮_走势分析", "按钮_设置"}) {
        auto* neighbour = form->findChild<QWidget*>(QString::fromUtf8(other));
        ASSERT_NE(neighbour, nullptr) << other;
        EXPECT_LE(button->geometry().right(), neighbour->x()) << "left of " << other;
    }
    EXPECT_LT(button->geometry().bottom(), 33) << "in the title strip";
    // The board window exists only after it is first asked for.
    EXPECT_EQ(client->boardWindow(), nullptr) << "nothing until asked";

    QTest::mouseClick(button, Qt::LeftButton);
    app::PlanBoardWindow* window = client->boardWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(form->isVisible());
    draws::PlanBoard& board = *client->board();
    // The service's draws, more than the 50 the window's plan holds.
    EXPECT_GT(board.draws().size(), client->history().size());
    EXPECT_EQ(board.draws().front(), client->history().front());
    EXPECT_EQ(str(window->summaryLabel()->text()), "计划板上还没有计划：按类型或公式添加。");

    // One plan by kind, three by a formula typed with plain line breaks.
    window->kindBox()->setCurrentText(QStringLiteral("和值大小"));
    window->periodsBox()->setValue(1);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("addKind")), Qt::LeftButton);
    ASSERT_EQ(window->model()->rowCount(), 1);
    // The formula's [2] gives each of its three plans two periods, while the kind plan above has
    // one. The row loop checks exactly that.
    window->formulaBox()->setPlainText(
        QStringLiteral("<三个计划>\n[2]\n和值单双 独胆定1码 二不同号"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("addFormula")),
                      Qt::LeftButton);
    ASSERT_EQ(window->model()->rowCount(), 4) << str(window->problemLabel()->text());
    // A successful add clears the formula box.
    EXPECT_TRUE(window->formulaBox()->toPlainText().isEmpty());
    const char* names[] = {"和值大小", "和值单双", "独胆定1码", "二不同号"};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(str(window->model()->index(row, app::PlanBoardModel::Name).data().toString()),
                  names[row]);
        EXPECT_EQ(window->model()->index(row, app::PlanBoardModel::Periods).data().toInt(),
                  row == 0 ? 1 : 2);
    }
    EXPECT_NE(str(window->summaryLabel()->text()).find("关注 4 个计划"), std::string::npos);
    // The same plan again is refused where the player sees it.
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("addKind")), Qt::LeftButton);
    EXPECT_EQ(window->model()->rowCount(), 4);
    EXPECT_EQ(str(window->problemLabel()->text()), "计划板上已有这个计划：和值大小 1期");

    // Its figures are plan-backtest's over the same draws.
    const nlohmann::json j = backtestReport(board.draws(), "和值大小", 1);
    const draws::BoardRow first = board.row(0);
    EXPECT_EQ(j.value("lines", -1), first.lines);
    EXPECT_EQ(j.value("hits", -1), first.hits);
    // Exact equality on a double means the board and the tool must agree bit for bit over
    // identical draws.
    EXPECT_EQ(j.value("pValue", -1.0), first.pValue);
    EXPECT_EQ(window->model()->index(0, app::PlanBoardModel::Lines).data().toLongLong(),
              first.lines);

    // Notices for the one-period plan, which every draw settles.
    clickCheckBox(window->table(), window->model()->index(0, app::PlanBoardModel::Notify));
    ASSERT_TRUE(board.plans()[0].notify);
    app::TrayNotices* tray = client->trayNotices();
    ASSERT_NE(tray, nullptr);
    // With speech on, the announcer records the board's spoken line for the check further down.
    tray->setOn(app::TrayNotices::Switch::Speech, true);
    // These baselines let later checks look only at what the new draw caused.
    const std::size_t noticesBefore = server.notices().size();
    const std::size_t chimesBefore = m_chime.played.size();
    const std::size_t saidBefore = m_announcer.said.size();
    const std::size_t drawsBefore = board.draws().size();
    const std::int64_t linesBefore = first.lines;
    // Waits up to 45 seconds for the board to gain a draw from the service.
    ASSERT_TRUE(waitUntil([&] { return board.draws().size() > drawsBefore; }, 45000));
    const draws::DrawRecord& fresh = client->history().front();
    EXPECT_EQ(board.draws().front(), fresh);
    // A one-period plan settles one more line per draw, so one new draw shows here as exactly one
    // extra line.
    EXPECT_EQ(board.row(0).lines, linesBefore + 1);
    EXPECT_EQ(window->model()->index(0, app::PlanBoardModel::Lines).data().toLongLong(),
              linesBefore + 1)
        << "the window follows";
    // The line the draw closed, and so the mark the notice must carry.
    const plan::PlanEntry& entry = board.entry(0);
    ASSERT_GE(entry.lines.size(), 2u);
    // The check takes the last line as the newly opened one, so the line just settled is second
    // from the end. Its status picks 中 or 挂 in the expected summary.
    const bool hit = entry.lines[entry.lines.size() - 2].status == plan::Hit;
    const QString summary = QStringLiteral("计划板：和值大小 1期 ") + (hit ? "中" : "挂");
    // Scans only notices after the baseline and returns the first whose summary starts with the
    // board prefix. The main window's own notices are passed over.
    const auto boardNotice = [&]() -> const testing::NotificationServer::Notice* {
        for (std::size_t i = noticesBefore; i < server.notices().size(); ++i) {
            if (server.notices()[i].summary.startsWith(QStringLiteral("计划板：")))
                return &server.notices()[i];
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return boardNotice() != nullptr; }, 10000));
    EXPECT_EQ(str(boardNotice()->summary), str(summary)) << "a notice that names its plan";
    // rfind at position 0 returning 0 is a starts-with check. The body must begin with the issue
    // sequence, the numbers and the plan name.
    EXPECT_EQ(str(boardNotice()->body)
                  .rfind("第" + fresh.issueSeq + "期 " + fresh.numbers + " — 和值大小【", 0),
              0u)
        << str(boardNotice()->body);
    // The board's 和值单双 did not ask; the main window's own notice may come.
    for (std::size_t i = noticesBefore; i < server.notices().size(); ++i)
        EXPECT_FALSE(server.notices()[i].summary.startsWith(QStringLiteral("计划板：和值单双")));
    // The main plan's sound and the board's, one each; the board's line spoken.
    EXPECT_GE(m_chime.played.size(), chimesBefore + 2);
    // Scans speech from the baseline, since other lines may be spoken too. A single matching line
    // is enough.
    bool spoken = false;
    for (std::size_t i = saidBefore; i < m_announcer.said.size(); ++i)
        spoken = spoken ||
                 m_announcer.said[i] == QStringLiteral("计划板，和值大小") + (hit ? "中" : "挂");
    EXPECT_TRUE(spoken);

    // Opening a row: the plan text as the plan box shows it and its running rate.
    window->openRow(1);
    app::PlanDetailWindow* detail = window->detail();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(str(detail->windowTitle()), "计划：和值单双 2期");
    EXPECT_EQ(str(detail->planTextBox()->planText()),
              draws::planBoxText(board.planText(1), board.entry(1)));
    // The chart's last series is taken as the running rate, with one point per settled line.
    auto* running = qobject_cast<QLineSeries*>(detail->chart()->chart()->series().back());
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->count(), board.row(1).lines);

    // Removing a plan; the rest stays for the next start.
    window->table()->selectRow(3);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("removePlan")),
                      Qt::LeftButton);
    ASSERT_EQ(window->model()->rowCount(), 3);
    const std::vector<draws::BoardPlan> kept = board.plans();
    // The board's plans must not end up in 配置.ini.
    const QByteArray ini = readAll(m_dir.filePath(QStringLiteral("配置.ini")));
    EXPECT_FALSE(ini.contains("planBoard")) << "the peers' file stays as it was";
    // Destroying the client ends this run, so the next startClient behaves as a restart of the
    // same installation.
    client.reset();

    auto again = startClient();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->board(), nullptr);
    // The restored plans must equal the copy taken after the removal. The window stays closed
    // until asked for.
    EXPECT_EQ(again->board()->plans(), kept);
    EXPECT_EQ(again->boardWindow(), nullptr);
    // Shortcuts reach the active window only.
    again->mainForm()->activateWindow();
    // Ctrl+J is sent only once the main form is active, since shortcuts reach the active window
    // only.
    ASSERT_TRUE(QTest::qWaitForWindowActive(again->mainForm(), 10000));
    QTest::keyClick(again->mainForm(), Qt::Key_J, Qt::ControlModifier);
    ASSERT_TRUE(
        waitUntil([&] { return again->boardWindow() && again->boardWindow()->isVisible(); }, 5000));
    EXPECT_EQ(again->boardWindow()->model()->rowCount(), 3);
    EXPECT_GT(again->board()->row(0).lines, 0) << "replayed at the start";
}

TEST_F(BoardFixture, ExportsAreUtf8CsvWithBomAndCrLfAndWholePictures) {
    ASSERT_TRUE(startService());
    auto client = startClient();
    ASSERT_NE(client, nullptr);
    // From the tray menu this time.
    QAction* entry = nullptr;
    ASSERT_NE(client->trayNotices(), nullptr);
    // The board entry is found by its text among the tray menu's actions.
    for (QAction* action : client->trayNotices()->trayMenu()->actions()) {
        if (action->text() == QStringLiteral("计划板"))
            entry = action;
    }
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    app::PlanBoardWindow* window = client->boardWindow();
    ASSERT_NE(window, nullptr);
    // Each addKind returns true on success. Two plans give a header plus two data rows.
    ASSERT_TRUE(window->addKind(QStringLiteral("和值单双"), 3));
    ASSERT_TRUE(window->addKind(QStringLiteral("个位定3码"), 1));

    const QString boardCsv = m_dir.filePath(QStringLiteral("计划板.csv"));
    ASSERT_TRUE(window->exportCsv(boardCsv).isEmpty());
    const QByteArray bytes = readAll(boardCsv);
    // The UTF-8 byte order mark.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // After the mark is stripped, splitting on LF leaves an empty last piece when the file ends in
    // CR LF. So 4 pieces means header, two plans, empty rest, and each non-empty piece keeps its
    // CR.
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    ASSERT_EQ(lines.size(), 4) << "header, two plans, and nothing after the last CR LF";
    EXPECT_TRUE(lines.back().isEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lines[i].endsWith('\r')) << i;
    EXPECT_EQ(lines[0],
              QByteArray("计划,期数,预测期,当前预测,近10期,当前连,最长连中,最长连挂,结算行数,中,"
                         "命中率,随机命中率,p值,校正p值,结论,提醒\r"));
    EXPECT_TRUE(lines[1].startsWith("和值单双,3,"));
    EXPECT_TRUE(lines[2].startsWith("个位定3码,1,"));
    // An empty return means success, while a non-empty one carries the failure text. An unwritable
    // path must therefore produce text.
    EXPECT_FALSE(
        window->exportCsv(m_dir.filePath(QStringLiteral("no/such/folder/x.csv"))).isEmpty())
        << "a failure is told, not reported as done";

    client->openAnalysis();
    app::AnalysisWindow* analysis = client->analysisWindow();
    ASSERT_NE(analysis, nullptr);
    // The range is the last 50 draws, which the line count below builds on.
    analysis->setRange(app::AnalysisWindow::Last50);
    const QString trendCsv = m_dir.filePath(QStringLiteral("走势图.csv"));
    ASSERT_TRUE(analysis->exportTrendCsv(trendCsv).isEmpty());
    const QByteArray trend = readAll(trendCsv);
    ASSERT_TRUE(trend.startsWith("\xEF\xBB\xBF期号,开奖号码,号码1,"));
    const QList<QByteArray> trendLines = trend.mid(3).split('\n');
    // Header, the draws of the range, the five statistics rows, the empty rest.
    ASSERT_EQ(trendLines.size(), 1 + 50 + 5 + 1);
    // Equal counts of CR LF and LF mean there is no bare LF anywhere.
    EXPECT_EQ(trend.count("\r\n"), trend.count('\n')) << "every line ends in CR LF";
    // The newest draw is the front of the range, yet it lands last among the draw rows, at index
    // 50, because the file runs oldest first.
    const draws::DrawRecord newest = analysis->rangeDraws().front();
    // Oldest first, as the chart reads; the numbers quoted for their commas.
    EXPECT_TRUE(trendLines[50].startsWith(
        QByteArray::fromStdString(newest.fullIssue() + ",\"" + newest.numbers + "\",")))
        << trendLines[50].toStdString();
    // Index 51 is the first statistics row, and its second column is empty.
    EXPECT_TRUE(trendLines[51].startsWith("出现次数,,"));
    // A draw row has two more commas than the header, coming from the quoted numbers field.
    EXPECT_EQ(trendLines[25].count(','), trendLines[0].count(',') + 2);

    const QString trendPng = m_dir.filePath(QStringLiteral("走势图.png"));
    ASSERT_TRUE(analysis->exportTrendPng(trendPng).isEmpty());
    const QImage picture(trendPng);
    ASSERT_FALSE(picture.isNull());
    // Requiring at least 55 row heights shows every row was drawn. Requiring more than the
    // viewport's height shows the picture is not just the visible part.
    const int rowHeight = analysis->trendChart()->bodyView()->rowHeight(0);
    EXPECT_GE(picture.height(), (50 + 5) * rowHeight) << "every row, not only those in view";
    EXPECT_GT(picture.height(), analysis->trendChart()->bodyView()->viewport()->height());

    const QString ratePng = m_dir.filePath(QStringLiteral("命中率.png"));
    ASSERT_TRUE(analysis->exportHitRatePng(ratePng).isEmpty());
    EXPECT_FALSE(QImage(ratePng).isNull());

    // The detail window for row 0 must be open before its chart can be exported.
    window->openRow(0);
    const QString detailPng = m_dir.filePath(QStringLiteral("计划命中率.png"));
    ASSERT_TRUE(window->detail()->exportPng(detailPng).isEmpty());
    EXPECT_FALSE(QImage(detailPng).isNull());
}

}  // namespace
}  // namespace quorsa
