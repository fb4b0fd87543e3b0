// The draw display accessors, the wait window and the update rule, over fakes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/startup_steps.h"
#include "app/window_commands.h"
#include "draws/main_view.h"
#include "draws/plan_view.h"
#include "draws/status_window.h"
#include "plan/plan_engine.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/time_source.h"
#include "service/http_exchange.h"
#include "service/service_client.h"

namespace quorsa {
namespace {

// Stands in for the main window. Control texts live in a map keyed by control name, and asking for
// a name never set gives an empty string. History rows are inserted at the front, so rows[0] is
// always the newest. An interval of -1 means no timer interval was ever set, and pumped counts
// event-pump requests.
class FakeWindow final : public draws::WindowPort {
public:
    std::string controlText(std::string_view name) const override {
        auto it = texts.find(std::string(name));
        return it == texts.end() ? std::string() : it->second;
    }
    void setControlText(std::string_view name, const std::string& text) override {
        texts[std::string(name)] = text;
    }
    void insertHistoryRow(const std::string& issue, const std::string& numbers) override {
        rows.insert(rows.begin(), {issue, numbers});
    }
    void setTimerInterval(int millis) override { interval = millis; }
    void setWebPanelAddress(const std::string& address) override { web = address; }
    void processPendingEvents() override { ++pumped; }
    void setBusy(bool) override {}

    std::map<std::string, std::string> texts;
    std::vector<std::pair<std::string, std::string>> rows;
    int interval = -1;
    std::string web;
    int pumped = 0;
};

// Stands in for the wait window. load marks it loaded and keeps the message; destroy clears only
// the flag, so the last message stays readable after closing. pumped lets a test check that
// showing pumped events exactly once.
class FakeStatus final : public draws::StatusPort {
public:
    bool isLoaded() const override { return loaded; }
    void load(const std::string& m) override {
        loaded = true;
        message = m;
    }
    void destroy() override { loaded = false; }
    void processPendingEvents() override { ++pumped; }

    bool loaded = false;
    std::string message;
    int pumped = 0;
};

// Reads the five digit labels, suffixed 1 to 5, in display order so that a whole draw compares as
// one vector.
std::vector<std::string> digitLabels(const FakeWindow& w) {
    std::vector<std::string> out;
    for (int i = 1; i <= 5; ++i)
        out.push_back(w.controlText("透明标签_开奖" + std::to_string(i)));
    return out;
}

// Each of the first five characters of the numbers string goes to one label. Any character that is
// not a digit, and any position past the end, shows as "0". For example, "a-2" gives 0, 0, 2, then
// 0, 0 for the missing fourth and fifth characters. "6,6,6,9" shows only its first five
// characters, so the 9 never appears.
TEST(MainView, CurrentDrawSpreadsTheFirstFiveCharacters) {
    struct Case {
        const char* numbers;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {.numbers = "1,3,5", .labels = {"1", "0", "3", "0", "5"}},
        {.numbers = "4", .labels = {"4", "0", "0", "0", "0"}},
        {.numbers = "", .labels = {"0", "0", "0", "0", "0"}},
        {.numbers = "6,6,6,9", .labels = {"6", "0", "6", "0", "6"}},
        {.numbers = "a-2", .labels = {"0", "0", "2", "0", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbers);
        FakeWindow window;
        draws::MainView view(window);
        view.showCurrentDraw("当前期号：041", c.numbers);
        EXPECT_EQ(window.controlText("透明标签_当前期号"), "当前期号：041");
        EXPECT_EQ(digitLabels(window), c.labels);
    }
}

// Rows come out in reverse order of adding. Stopping the timers sets some interval in (0, 1000],
// and starting them sets 0. The combo and edit boxes are read by their leading integer after
// spaces, so " 37x" gives 37 and empty text gives 0. A negative bet count is written as it stands.
TEST(MainView, HistoryRowsGoOnTopAndSettingsReadAsLeadingIntegers) {
    FakeWindow window;
    draws::MainView view(window);
    view.addHistoryRow("001", "1,2,3");
    view.addHistoryRow("002", "2,3,4");
    view.addHistoryRow("003", "3,4,5");
    ASSERT_EQ(window.rows.size(), 3u);
    EXPECT_EQ(window.rows[0].first, "003");
    EXPECT_EQ(window.rows[0].second, "3,4,5");
    EXPECT_EQ(window.rows[2].first, "001");

    view.setTimersRunning(false);
    EXPECT_GT(window.interval, 0);
    EXPECT_LE(window.interval, 1000);
    view.setTimersRunning(true);
    EXPECT_EQ(window.interval, 0);
    // A tick due at once still runs: 0 would stop the timer.
    view.scheduleTick(0);
    EXPECT_EQ(window.interval, 1);

    window.texts["组合框_公式期数"] = "2";
    EXPECT_EQ(view.formulaPeriodsFromCombo(), 2);
    window.texts["组合框_公式期数"] = "";
    EXPECT_EQ(view.formulaPeriodsFromCombo(), 0);
    window.texts["编辑框_注数"] = " 37x";
    EXPECT_EQ(view.betCountFromEdit(), 37);
    view.setBetCountEdit(-5);
    EXPECT_EQ(window.controlText("编辑框_注数"), "-5");

    view.setCountdownText("01：15");
    EXPECT_EQ(window.controlText("透明标签_开奖时间"), "01：15");
}

// show loads the window only while it is not loaded. A second show returns false and keeps the
// first message. close returns true only when it actually unloaded the window.
TEST(StatusWindow, OpensOnceAndClosesOnce) {
    FakeStatus port;
    draws::StatusWindow status(port);
    EXPECT_TRUE(status.show("正在连接服务器……"));
    EXPECT_EQ(port.message, "正在连接服务器……");
    EXPECT_EQ(port.pumped, 1);
    EXPECT_FALSE(status.show("其他"));
    EXPECT_EQ(port.message, "正在连接服务器……");
    EXPECT_TRUE(status.close());
    EXPECT_FALSE(status.close());
    EXPECT_FALSE(port.loaded);
}

// The cases show the comparison is numeric, not by version parts. "1.10" reads as 1.1, which is
// below 1.9, so it is not newer. "1.150000001" rounds to the same single-precision value as 1.15.
// Text that does not start with a number is never newer, while "1.16beta" reads its leading 1.16.
TEST(UpdateRule, ComparesVersionsAsSinglePrecisionNumbers) {
    struct Case {
        const char* fresh;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"1.2", "1.15", true},          {"1.15", "1.15", false},
        {"1.10", "1.9", false},         {"", "1.15", false},
        {"abc", "1.15", false},         {"2", "1.15", true},
        {"1.150000001", "1.15", false},  // equal once single precision
        {"1.16beta", "1.15", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fresh) + " vs " + c.current);
        EXPECT_EQ(app::isNewerVersion(c.fresh, c.current), c.newer);
    }
    EXPECT_EQ(app::updatePromptText("软件", "1.2"), "软件已经更新至1.2\r\n点击确定立即更新");
}

// The expected chances drop after 100 (100 gives 120, 101 gives 30) and stay at 120 from 1000 on,
// as 1001 shows. Zero gives 20.
TEST(PlanView, BetCountHitChance) {
    struct Case {
        int n;
        int chance;
    };
    const Case cases[] = {{5, 25},   {60, 80},    {100, 120},  {101, 30}, {150, 35},
                          {250, 45}, {1000, 120}, {1001, 120}, {0, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(draws::betCountHitChance(c.n), c.chance);
    }
}

// No service anywhere: every exchange comes back empty.
class NoService final : public service::HttpExchange {
public:
    // Records each posted URL in order so tests can check which addresses were tried. The empty
    // reply is what the client sees as a failed exchange.
    std::string post(const std::string& url, const service::HttpHeaders&,
                     const std::string&) override {
        posts.push_back(url);
        return {};
    }
    std::string get(const std::string&) override { return {}; }
    std::vector<std::string> posts;
};

// Keeps only the last text set and how many times the caret was moved.
class FakePlanBox final : public draws::PlanBoxPort {
public:
    void setText(const std::string& t) override { text = t; }
    void moveCaretToEnd() override { ++caretMoves; }
    std::string text;
    int caretMoves = 0;
};

// The start-up objects, wired as the application wires them.
struct StartupRig {
    // Fills in the settings the update tests compare against: the name, and version 1.15 as the
    // current version. It also opens the wait window, so each test can tell whether the code under
    // test closed it.
    StartupRig() {
        settings.softwareName = "软件";
        settings.programFileName = "软件";
        settings.applicationId = 1412;
        settings.planKind = "和值单双";
        settings.programVersion = "1.15";
        status.show("正在连接服务器……");
    }

    // Members are built in declaration order, and later members take references to earlier ones
    // (client to http and time, planView to engine and history). Moving a member above something
    // it refers to would hand it an unbuilt object.
    platform::RecordingMessages messages;
    platform::ManualTime time{1'700'000'000'000, 5000};
    app::AppSettings settings;
    // NoService never connects, so these two loopback addresses are only recorded. Their distinct
    // ports let a test tell primary from fallback.
    app::ServiceAddresses addresses{"http://127.0.0.1:9/appinit.php",
                                    "http://127.0.0.1:10/appinit.php"};
    NoService http;
    service::ServiceClient client{http, time};
    service::InitRecord initRecord;
    FakeStatus statusPort;
    draws::StatusWindow status{statusPort};
    FakeWindow window;
    draws::MainView mainView{window};
    std::int32_t periods = 3;
    draws::DrawHistory history;
    plan::PlanEngine engine{messages};
    draws::PlanView planView{engine, history, settings.betPlanPrefix, periods};
    draws::DrawClock clock{client, time};
    app::CommandGate gate;
    std::vector<std::vector<std::string>> launches;
    std::vector<int> ends;
    // Records the updater's five arguments instead of starting anything. end records the exit code
    // instead of ending the test process.
    app::LaunchUpdater launch = [this](const std::string& a, const std::string& b,
                                       const std::string& c, const std::string& d,
                                       const std::string& e) {
        launches.push_back({a, b, c, d, e});
    };
    app::EndProgram end = [this](int code) { ends.push_back(code); };
    // Tests assign this after the rig is built and before making an UpdateChecker, and they expect
    // the checker to act on the new value.
    app::SelfUpdate selfUpdate = app::SelfUpdate::Offered;
    app::StartupContext context{settings, addresses, client, initRecord, status,
                                mainView, planView,  engine, clock,      history,
                                periods,  messages,  launch, end,        selfUpdate};
};

// Both addresses are posted to, primary first. Exactly one message box reports the failure. The
// wait window ends up closed and no plan is bound.
TEST(UpdateChecker, BothAddressesDownShowsTheClientErrorAndClosesTheWaitWindow) {
    StartupRig rig;
    app::UpdateChecker checker(rig.context);
    FakePlanBox box;
    EXPECT_FALSE(checker.run(rig.window, box));
    EXPECT_EQ(rig.http.posts.size(), 2u);
    EXPECT_EQ(rig.http.posts[0], rig.addresses.primary);
    EXPECT_EQ(rig.http.posts[1], rig.addresses.fallback);
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_EQ(rig.messages.shown[0].text, "初始化连接服务器失败！：服务器访问失败! 错误代码：9999");
    EXPECT_EQ(rig.messages.shown[0].caption, "信息：");
    EXPECT_FALSE(rig.statusPort.loaded);
    EXPECT_FALSE(rig.planView.isBound());
}

// This runs every announced version against both answers to the question. A prompt happens only
// for a strictly newer version, and then the wait window is closed and the checker returns false
// whichever answer is given. OK launches the updater with the name, current version, new version,
// package URL and executable file name, then ends with code 0. Cancel does neither.
TEST(UpdateChecker, PromptsOnlyForANewerVersionAndNeverCarriesOnAfterIt) {
    struct Case {
        const char* announced;
        bool prompt;
    };
    const Case cases[] = {
        {"1.2", true}, {"1.15", false}, {"", false}, {"1.10", false}, {"9", true}};
    for (const bool ok : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.announced) + (ok ? " OK" : " Cancel"));
            StartupRig rig;
            rig.messages.answer = ok;
            app::UpdateChecker checker(rig.context);
            const bool carryOn = checker.checkVersion(c.announced, "http://x/pkg", rig.window);
            EXPECT_EQ(carryOn, !c.prompt);
            EXPECT_EQ(rig.statusPort.loaded, !c.prompt);
            if (!c.prompt) {
                EXPECT_TRUE(rig.messages.shown.empty());
                EXPECT_TRUE(rig.launches.empty());
                continue;
            }
            ASSERT_EQ(rig.messages.shown.size(), 1u);
            EXPECT_TRUE(rig.messages.shown[0].question);
            EXPECT_EQ(rig.messages.shown[0].text,
                      std::string("软件已经更新至") + c.announced + "\r\n点击确定立即更新");
            if (ok) {
                ASSERT_EQ(rig.launches.size(), 1u);
                EXPECT_EQ(
                    rig.launches[0],
                    (std::vector<std::string>{"软件", "1.15", c.announced, "http://x/pkg",
                                              "软件" + std::string(platform::executableSuffix())}));
                EXPECT_EQ(rig.ends, std::vector<int>{0});
            } else {
                EXPECT_TRUE(rig.launches.empty());
                EXPECT_TRUE(rig.ends.empty());
            }
        }
    }
}

// Without self-update, an equal version shows nothing. A newer one shows a plain notice rather
// than a question, closes the wait window and lets startup go on without launching or ending
// anything.
TEST(UpdateChecker, WithoutASelfUpdateANewerVersionIsAnnouncedAndStartupGoesOn) {
    for (const app::SelfUpdate why :
         {app::SelfUpdate::NoReleaseKey, app::SelfUpdate::InstalledCopy}) {
        SCOPED_TRACE(static_cast<int>(why));
        StartupRig rig;
        rig.selfUpdate = why;
        app::UpdateChecker checker(rig.context);
        EXPECT_TRUE(checker.checkVersion("1.15", "http://x/pkg", rig.window));
        EXPECT_TRUE(rig.messages.shown.empty());
        EXPECT_TRUE(checker.checkVersion("1.2", "http://x/pkg", rig.window));
        ASSERT_EQ(rig.messages.shown.size(), 1u);
        EXPECT_FALSE(rig.messages.shown[0].question);
        EXPECT_EQ(rig.messages.shown[0].text, app::updateNoticeText("软件", "1.2", why));
        EXPECT_FALSE(rig.statusPort.loaded);
        EXPECT_TRUE(rig.launches.empty());
        EXPECT_TRUE(rig.ends.empty());
    }
    // Each names where to get the new version.
    for (const app::SelfUpdate why :
         {app::SelfUpdate::NoReleaseKey, app::SelfUpdate::InstalledCopy}) {
        const std::string text = app::updateNoticeText("软件", "1.2", why);
        // rfind from position 0 returning 0 means the text starts with this prefix.
        EXPECT_EQ(text.rfind("软件已经更新至1.2\r\n", 0), 0u) << text;
        EXPECT_NE(text.find(app::homepage()), std::string::npos) << text;
    }
    EXPECT_NE(app::updateNoticeText("软件", "1.2", app::SelfUpdate::NoReleaseKey),
              app::updateNoticeText("软件", "1.2", app::SelfUpdate::InstalledCopy));
}

// The expected wait is the time left in the current second plus 20 ms of slack. For example, 250
// ms into a second gives 1000 - 250 + 20 = 770.
TEST(WindowCommands, CountdownTickWaitsForTheDrawAndWakesJustAfterTheNextSecond) {
    StartupRig rig;
    draws::DrawPair latest;
    // The config file lives in gtest's temporary directory.
    const app::ConfigFile config(::testing::TempDir(), "软件");
    app::WindowCommands commands({rig.settings, rig.mainView, rig.window, rig.planView, rig.clock,
                                  latest, rig.history, rig.periods, rig.messages, rig.gate},
                                 config);
    // Seeds the countdown label so the test can see the tick replace it.
    rig.window.setControlText("透明标签_开奖时间", "00：00：00");
    // No draw known yet: the next one is due at once, and the fetch finds nothing.
    commands.countdownTick();
    EXPECT_EQ(rig.window.controlText("透明标签_开奖时间"), "正在开奖……");
    EXPECT_TRUE(rig.window.rows.empty());
    EXPECT_TRUE(rig.history.empty());
    EXPECT_EQ(latest, draws::DrawPair{});

    // The text changes only when the second turns: the next tick comes just
    // after that, never more than a second (and the slack) away.
    const std::int64_t second = 1'700'000'123'000;
    const struct {
        std::int64_t into;
        int interval;
    } cases[] = {{0, 1020}, {1, 1019}, {250, 770}, {999, 21}};
    for (const auto& c : cases) {
        rig.time.setUnixMillis(second + c.into);
        commands.countdownTick();
        EXPECT_EQ(rig.window.interval, c.interval) << c.into << " ms into the second";
    }
    // Before 1970 the remainder is negative; the wait is not.
    rig.time.setUnixMillis(-250);
    commands.countdownTick();
    EXPECT_EQ(rig.window.interval, 270);
}

}  // namespace
}  // namespace quorsa
