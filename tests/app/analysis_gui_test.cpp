// The analysis window and the tray notices of the whole client against the
// bundled draw service on loopback.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/analysis_window.h"
#include "app/application.h"
#include "app/tray_notices.h"
#include "app/trend_model.h"
#include "platform/gui/main_form.h"
#include "platform/messages.h"
#include "platform/time_source.h"
#include "tests/app/gui_support.h"

namespace quorsa {
namespace {

using testing::DrawServiceProcess;
using testing::waitUntil;

std::string str(const QString& text) {
    return text.toStdString();
}

class AnalysisFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::unique_ptr<app::Application> startClient(const QStringList& serviceOptions = {}) {
        if (!m_service.start(m_dir.filePath(QStringLiteral("draws.db")), serviceOptions))
            return nullptr;
        app::ApplicationOptions o;
        o.addresses = {m_service.initUrl(), "http://127.0.0.1:" +
                                                std::to_string(testing::closedPort()) +
                                                "/appinit.php"};
        o.workingDirectory = str(m_dir.path());
        o.programDirectory = str(m_dir.path());
        o.noticeSettingsPath = str(m_dir.filePath(QStringLiteral("config/通知.ini")));
        auto client = std::make_unique<app::Application>(
            o, m_time, m_messages, m_opener, [](int) {},
            [](const std::string&, const std::string&, const std::string&, const std::string&,
               const std::string&) {});
        if (!client->start())
            return nullptr;
        return client;
    }

    // plan-backtest --report --json over exactly these draws.
    nlohmann::json backtestReport(const draws::DrawHistory& draws, const std::string& plan,
                                  int periods) {
        const QString file = m_dir.filePath(QStringLiteral("window_draws.txt"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        for (const draws::DrawRecord& d : draws) {
            out.write((d.issuePrefix + "|+|" + d.issueSeq + "|+|" + d.drawTime + "|+|" +
                       d.numbers + "|+|" + std::to_string(d.seed) + "\n")
                          .c_str());
        }
        out.close();
        QProcess tool;
        tool.start(QStringLiteral(QUORSA_PLAN_BACKTEST),
                   {QStringLiteral("--report"), QStringLiteral("--json"), QStringLiteral("--plan"),
                    QString::fromStdString(plan), QStringLiteral("--periods"),
                    QString::number(periods), file});
        EXPECT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return nlohmann::json::parse(tool.readAllStandardOutput().toStdString(), nullptr, false);
    }

    QTemporaryDir m_dir;
    DrawServiceProcess m_service;
    platform::SystemTime m_time;
    platform::RecordingMessages m_messages;
    platform::UrlOpener m_opener{[](const QUrl&) { return true; }};
};

TEST_F(AnalysisFixture, OpensFromTheTitleStripWithTheServiceDrawsAndMatchesPlanBacktest) {
    auto client = startClient();
    ASSERT_NE(client, nullptr);
    platform::MainForm* form = client->mainForm();
    auto* button = form->findChild<QPushButton*>(QStringLiteral("按钮_走势分析"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(str(button->text()), "走势分析");
    EXPECT_LE(button->geometry().right(), form->minimiseButton()->x()) << "left of minimise";
    EXPECT_LT(button->geometry().bottom(), 33) << "in the title strip";
    EXPECT_EQ(client->analysisWindow(), nullptr) << "nothing until asked";

    QTest::mouseClick(button, Qt::LeftButton);
    app::AnalysisWindow* window = client->analysisWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(form->isVisible());
    // More than the 50 the client holds, at most the 1000 asked for.
    ASSERT_GT(window->draws().size(), client->history().size());
    EXPECT_LE(window->draws().size(), std::size_t(app::AnalysisWindow::kFetchCount));
    EXPECT_EQ(window->draws().front(), client->history().front());
    EXPECT_TRUE(m_messages.shown.empty());

    struct RangeCase {
        app::AnalysisWindow::Range range;
        std::size_t draws;
    };
    const std::size_t all = window->draws().size();
    for (const RangeCase& c : {RangeCase{app::AnalysisWindow::Last30, 30},
                               RangeCase{app::AnalysisWindow::Last50, 50},
                               RangeCase{app::AnalysisWindow::All, all}}) {
        window->setRange(c.range);
        EXPECT_EQ(window->rangeDraws().size(), c.draws);
        EXPECT_EQ(window->trendModel()->rowCount(),
                  int(c.draws) + app::TrendModel::kFooterRows);
    }
    window->setRange(app::AnalysisWindow::Today);
    for (const auto& d : window->rangeDraws())
        EXPECT_EQ(d.issuePrefix, window->draws().front().issuePrefix);
    // The newest draw is the last row, oldest first as trend charts read.
    window->setRange(app::AnalysisWindow::Last100);
    const int lastRow = int(window->rangeDraws().size()) - 1;
    EXPECT_EQ(str(window->trendModel()->index(lastRow, 0).data().toString()),
              window->draws().front().fullIssue());
    EXPECT_EQ(str(window->trendModel()->index(lastRow + 1, 0).data().toString()), "出现次数");

    // The default is the window's own plan; then any plan the engine knows.
    EXPECT_EQ(str(window->planEdit()->text()), app::kPlanKind);
    struct PlanCase {
        const char* plan;
        int periods;
    };
    for (const PlanCase& c : {PlanCase{"独胆定1码", 1}, PlanCase{"和值单双", 3}}) {
        SCOPED_TRACE(c.plan);
        window->setPlanText(QString::fromUtf8(c.plan), c.periods);
        const draws::PlanAnalysis& a = window->analysis();
        ASSERT_TRUE(a.ok) << a.error;
        EXPECT_EQ(str(window->verdictLabel()->text()), a.verdict.sentence);
        const nlohmann::json j = backtestReport(window->rangeDraws(), c.plan, c.periods);
        ASSERT_TRUE(j.is_object());
        EXPECT_EQ(j.value("lines", -1), a.verdict.lines);
        EXPECT_EQ(j.value("hits", -1), a.verdict.hits);
        EXPECT_EQ(j.value("misses", -1), a.verdict.misses);
        EXPECT_EQ(j.value("hitRate", -1.0), a.verdict.hitRate);
        EXPECT_EQ(j.value("chanceRate", -1.0), a.verdict.chanceRate);
        EXPECT_EQ(j.value("wilsonLow", -1.0), a.verdict.wilson.low);
        EXPECT_EQ(j.value("wilsonHigh", -1.0), a.verdict.wilson.high);
        EXPECT_EQ(j.value("pValue", -1.0), a.verdict.pValue);
        EXPECT_EQ(j.value("longestMissRun", -1), a.verdict.longestMissRun);
        EXPECT_EQ(j.value("longestMissRunChance", -1.0), a.verdict.longestMissRunChance);
        EXPECT_EQ(j.value("verdict", ""), a.verdict.sentence);
    }
    window->setPlanText(QStringLiteral("没有这种计划"), 3);
    EXPECT_FALSE(window->analysis().ok);
    EXPECT_NE(str(window->verdictLabel()->text()).find("无法识别的计划"), std::string::npos);

    // Closing it changes nothing else; Ctrl+T brings it back without a new fetch.
    const std::string planBefore = str(form->planBox()->toPlainText());
    window->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(str(form->planBox()->toPlainText()), planBefore);
    form->activateWindow();
    QTest::keyClick(form, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return window->isVisible(); }, 5000));
    EXPECT_EQ(client->analysisWindow(), window);
}

TEST_F(AnalysisFixture, NewDrawReachesTheWindowAndTheNoticeAndTheSwitchIsKeptApart) {
    auto client = startClient({QStringLiteral("--demo-interval"), QStringLiteral("8")});
    ASSERT_NE(client, nullptr);
    client->openAnalysis();
    app::AnalysisWindow* window = client->analysisWindow();
    ASSERT_NE(window, nullptr);
    app::TrayNotices* tray = client->trayNotices();
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(tray->isOn(app::TrayNotices::Switch::Notices)) << "on by default";
    const std::size_t before = window->draws().size();

    ASSERT_TRUE(waitUntil([&] { return window->draws().size() > before; }, 45000));
    const draws::DrawRecord& fresh = client->history().front();
    EXPECT_EQ(window->draws().front(), fresh);
    ASSERT_TRUE(waitUntil([&] { return !tray->shown().isEmpty(); }, 5000));
    const std::string notice = str(tray->shown().back());
    const std::string head = "第" + fresh.issueSeq + "期 " + fresh.numbers + " — 和值单双【";
    EXPECT_EQ(notice.rfind(head, 0), 0u) << notice;
    const bool settled = notice.ends_with("】 中") || notice.ends_with("】 挂") ||
                         notice.ends_with("】 等开");
    EXPECT_TRUE(settled) << notice;
    EXPECT_NE(str(tray->toolTip()).find("第" + fresh.issueSeq + "期 " + fresh.numbers),
              std::string::npos);

    // The switch goes to its own file, not to the peers' INI file.
    tray->setOn(app::TrayNotices::Switch::Notices, false);
    QFile own(m_dir.filePath(QStringLiteral("config/通知.ini")));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_TRUE(own.readAll().contains("newDraw=false"));
    QFile ini(m_dir.filePath(QStringLiteral("配置.ini")));
    if (ini.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(ini.readAll().contains("newDraw"));
    }
    app::TrayNotices again({}, {}, m_dir.filePath(QStringLiteral("config/通知.ini")));
    EXPECT_FALSE(again.isOn(app::TrayNotices::Switch::Notices)) << "kept for the next start";
}

}  // namespace
}  // namespace quorsa
