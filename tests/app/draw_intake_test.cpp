// Start-up and the countdown against a service scripted draw by draw: every
// draw reaches the plan and the history once, in order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_gate.h"
#include "app/outage_report.h"
#include "app/window_commands.h"
#include "draws/draw_data_loader.h"
#include "draws/draw_history.h"
#include "draws/main_view.h"
#include "draws/plan_replay.h"
#include "draws/plan_statistics.h"
#include "draws/plan_view.h"
#include "draws/status_window.h"
#include "fake_service.h"
#include "plan/plan_engine.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/time_source.h"
#include "service/service_client.h"

namespace quorsa {
namespace {

using testing::FakeExchange;
using testing::FakeService;

constexpr const char* kDay = "20261211";
constexpr std::int64_t k0840 = 1'796'949'600;  // 2026-12-11 08:40:00 Beijing, period 001

std::string seqText(int seq) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d", seq);
    return text;
}

// Period `seq` of the day, drawn ten minutes after the one before.
std::string drawTime(int seq) {
    const int minutes = 8 * 60 + 40 + (seq - 1) * 10;
    char text[32];
    std::snprintf(text, sizeof text, "2026-12-11 %02d:%02d:00", minutes / 60, minutes % 60);
    return text;
}
std::int64_t drawUnix(int seq) {
    return k0840 + (seq - 1) * 600;
}

draws::DrawRecord drawOf(int seq) {
    const int a = seq % 6 + 1;
    const int b = (seq / 6) % 6 + 1;
    const int c = (seq * 5) % 6 + 1;
    return {kDay, seqText(seq), drawTime(seq),
            std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c), 7000 + seq * 13};
}

class FakeWindow final : public draws::WindowPort {
public:
    std::string controlText(std::string_view name) const override {
        const auto it = texts.find(std::string(name));
        return it == texts.end() ? std::string() : it->second;
    }
    void setControlText(std::string_view name, const std::string& text) override {
        texts[std::string(name)] = text;
    }
    void insertHistoryRow(const std::string& issue, const std::string& numbers) override {
        rows.insert(rows.begin(), {issue, numbers});
    }
    void setTimerInterval(int) override {}
    void setWebPanelAddress(const std::string&) override {}
    void processPendingEvents() override {}
    void setBusy(bool on) override { busy = on; }

    std::map<std::string, std::string, std::less<>> texts;
    std::vector<std::pair<std::string, std::string>> rows;
    bool busy = false;
};

class NoStatus final : public draws::StatusPort {
public:
    bool isLoaded() const override { return false; }
    void load(const std::string&) override {}
    void destroy() override {}
    void processPendingEvents() override {}
};

class Box final : public draws::PlanBoxPort {
public:
    void setText(const std::string& t) override { text = t; }
    void moveCaretToEnd() override {}
    std::string text;
};

// The client's draw side, wired as the application wires it, over a fake
// service whose newest draw, newest issue and recent rows the test sets.
class IntakeTest : public ::testing::Test {
protected:
    IntakeTest() {
        service.initPayload = FakeService::initPayloadFor("http://fake");
        EXPECT_TRUE(client.connect("http://fake/appinit.php", 1412));
        planView.bind(window, box, "和值单双");
        window.texts["组合框_公式期数"] = "1";
    }

    // The newest-draw answer names `seq` and the one after it.
    void answerNewest(int seq) {
        const draws::DrawRecord d = drawOf(seq);
        service.newestDrawText = std::string(kDay) + "| |" + d.issueSeq + "| |" + d.drawTime +
                                 "| |" + d.numbers + "| |" + std::to_string(d.seed) + "| |" + kDay +
                                 "| |" + seqText(seq + 1) + "| |" + drawTime(seq + 1);
    }
    // The recent-draws answer: 50 rows, `newest` first.
    void answerRecent(int newest) {
        service.rows.clear();
        for (int seq = newest; seq > newest - 50; --seq) {
            const draws::DrawRecord d = drawOf(seq);
            service.rows += std::string(kDay) + "|+|" + d.issueSeq + "|+|" + d.drawTime + "|+|" +
                            d.numbers + "|+|" + std::to_string(d.seed) + "\r\n";
        }
    }
    // The service has drawn `seq`: every call says so.
    void publish(int seq) {
        service.newestIssue = std::string(kDay) + seqText(seq);
        answerNewest(seq);
        answerRecent(seq);
    }

    bool startUp() {
        draws::DrawDataLoader loader({status, mainView, window, planView, engine, clock, client,
                                      messages, history, initRecord, planKind, planKind, periods});
        return loader.run();
    }

    // One tick of the countdown.
    void workTick() { commands.countdownTick(); }

    // What plan-backtest prints for the draws the window holds.
    std::string replayOfHeldDraws() {
        platform::RecordingMessages quiet;
        plan::PlanEngine fresh(quiet);
        fresh.book().addPlan(planKind, planKind, periods);
        fresh.book().setResetOnMisses(0);
        draws::replayDraws(fresh.book(), history, periods, history.size());
        plan::PlanEntry copy;
        fresh.book().copyPlan(planKind, copy);
        return draws::planBoxText(fresh.book().planText(planKind), copy);
    }

    // What the plan-backtest program prints for the draws the window holds.
    std::string backtestOfHeldDraws() {
        // One file per process: ctest runs tests of this program side by side.
        const std::string file =
            ::testing::TempDir() + "held_draws_" + std::to_string(::getpid()) + ".txt";
        {
            std::ofstream out(file, std::ios::binary);
            for (std::size_t i = 0; i < history.size(); ++i) {
                const draws::DrawRecord& d = history[i];
                out << d.issuePrefix << "|+|" << d.issueSeq << "|+|" << d.drawTime << "|+|"
                    << d.numbers << "|+|" << d.seed << "\r\n";
            }
        }
        const std::string command = std::string(QUORSA_PLAN_BACKTEST) + " --periods " +
                                    std::to_string(periods) + " " + file;
        std::string printed;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            std::size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                printed.append(buffer, n);
            ::pclose(pipe);
        }
        std::remove(file.c_str());
        return printed;
    }

    std::string shownIssue() const { return window.controlText("透明标签_当前期号"); }
    std::string countdown() const { return window.controlText("透明标签_开奖时间"); }
    std::string outage() const { return window.controlText("标签_连接状态"); }
    // A work tick every second for `seconds` seconds.
    void runFor(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            time.advanceMillis(1000);
            workTick();
        }
    }

    FakeService service;
    FakeExchange http{service};
    platform::ManualTime time{drawUnix(11) * 1000 + 5000, 0};
    platform::RecordingMessages messages;
    service::ServiceClient client{http, time};
    service::InitRecord initRecord;
    NoStatus statusPort;
    draws::StatusWindow status{statusPort};
    FakeWindow window;
    Box box;
    draws::MainView mainView{window};
    std::int32_t periods = 1;
    const std::string planKind = "和值单双";
    draws::DrawHistory history;
    plan::PlanEngine engine{messages};
    draws::PlanView planView{engine, history, "", periods};
    draws::DrawClock clock{client, time};
    draws::DrawPair latest;
    app::AppSettings settings;
    app::CommandGate gate;
    app::ConfigFile config{::testing::TempDir(), "软件"};
    app::WindowCommands commands{
        {settings, mainView, window, planView, clock, latest, history, periods, messages, gate},
        config};
};

TEST_F(IntakeTest, ADrawPublishedBetweenTheTwoStartUpCallsIsSettledOnce) {
    // The newest-draw call still saw 010; 011 came before the recent draws.
    service.newestIssue = std::string(kDay) + "010";
    answerNewest(10);
    answerRecent(11);
    ASSERT_TRUE(startUp());
    ASSERT_EQ(history.size(), 50u);
    EXPECT_EQ(history.front().issueSeq, "011");
    EXPECT_EQ(shownIssue(), "当前期号：011") << "the newest draw known is shown";
    const std::string atStart = box.text;
    EXPECT_EQ(atStart, replayOfHeldDraws());

    // The countdown asks again and is handed 011 once more: shown, not settled.
    publish(11);
    time.advanceMillis(6000);
    workTick();
    EXPECT_EQ(clock.pair().current.issueSeq, "011");
    EXPECT_EQ(history.size(), 50u);
    EXPECT_EQ(window.rows.size(), 50u);
    EXPECT_EQ(box.text, atStart);
    EXPECT_EQ(shownIssue(), "当前期号：011");
    workTick();
    EXPECT_EQ(countdown(), "09：49") << "counting down to 012";

    // 012 arrives: settled once, listed once, and the plan reads as a replay.
    publish(12);
    time.setUnixMillis(drawUnix(12) * 1000 + 1000);
    for (int i = 0; i < 5; ++i) {
        workTick();
        time.advanceMillis(6000);
    }
    ASSERT_EQ(history.size(), 51u);
    EXPECT_EQ(history[0].issueSeq, "012");
    EXPECT_EQ(history[1].issueSeq, "011");
    EXPECT_EQ(history[2].issueSeq, "010");
    EXPECT_EQ(window.rows.size(), 51u);
    EXPECT_EQ(window.rows.front().first, "012");
    EXPECT_EQ(box.text, replayOfHeldDraws());
}

TEST_F(IntakeTest, AFailedNewestFetchAtStartUpDoesNotSettleTheNewestDrawAgain) {
    // The issue page fails: the pair stays empty; the recent draws end at 010.
    service.newestIssue = "";
    answerNewest(10);
    answerRecent(10);
    time.setUnixMillis(drawUnix(10) * 1000 + 30'000);
    ASSERT_TRUE(startUp());
    EXPECT_EQ(clock.pair(), draws::DrawPair{});
    EXPECT_EQ(shownIssue(), "当前期号：010");
    const std::string atStart = box.text;

    // The first fetch that works returns 010, which the plan already settled.
    service.newestIssue = std::string(kDay) + "010";
    time.advanceMillis(6000);
    workTick();
    EXPECT_EQ(clock.pair().current.issueSeq, "010");
    EXPECT_EQ(history.size(), 50u);
    EXPECT_EQ(window.rows.size(), 50u);
    EXPECT_EQ(box.text, atStart);
    workTick();
    EXPECT_EQ(countdown(), "09：24");

    publish(11);
    time.setUnixMillis(drawUnix(11) * 1000 + 1000);
    workTick();
    ASSERT_EQ(history.size(), 51u);
    EXPECT_EQ(history[0].issueSeq, "011");
    EXPECT_EQ(history[1].issueSeq, "010");
    EXPECT_EQ(box.text, replayOfHeldDraws());
}

TEST_F(IntakeTest, AnOutageIsShownAfterAboutFifteenSecondsToldOnceAndClearedByTheNextAnswer) {
    publish(10);
    time.setUnixMillis(drawUnix(10) * 1000 + 30'000);
    ASSERT_TRUE(startUp());
    std::vector<std::string> told;
    commands.onLastingOutage([&told](const std::string& text) { told.push_back(text); });

    // 011 is due and the service is gone: two attempts fail unremarked.
    time.setUnixMillis(drawUnix(11) * 1000);
    http.down = true;
    workTick();
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(outage(), "") << i << " s into the outage";
        runFor(1);
    }
    // By the third attempt the countdown area says what is wrong and where.
    runFor(6);
    const std::string shown = outage();
    EXPECT_NE(shown.find("无法连接开奖服务"), std::string::npos) << shown;
    EXPECT_NE(shown.find("fake"), std::string::npos) << "the service's address: " << shown;
    EXPECT_NE(shown.find("重试"), std::string::npos) << "it keeps trying: " << shown;
    EXPECT_EQ(countdown(), "正在开奖……");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], shown);

    // It lasts: still shown, told once.
    runFor(60);
    EXPECT_EQ(outage(), shown);
    EXPECT_EQ(told.size(), 1u);

    // The service answers that 011 is not out yet: that is an answer.
    http.down = false;
    runFor(6);
    EXPECT_EQ(outage(), "");
    EXPECT_EQ(history.size(), 50u);

    // A second outage is told again; the draw at its end clears it.
    http.down = true;
    runFor(25);
    EXPECT_EQ(outage(), shown);
    EXPECT_EQ(told.size(), 2u);
    http.down = false;
    publish(11);
    runFor(6);
    EXPECT_EQ(outage(), "");
    ASSERT_EQ(history.size(), 51u);
    EXPECT_EQ(history.front().issueSeq, "011");
}

TEST_F(IntakeTest, ADrawTheServiceHasNotPublishedYetIsNoOutage) {
    publish(10);
    time.setUnixMillis(drawUnix(10) * 1000 + 30'000);
    ASSERT_TRUE(startUp());
    bool told = false;
    commands.onLastingOutage([&told](const std::string&) { told = true; });
    // 011 is a minute late; every attempt is answered with 010.
    time.setUnixMillis(drawUnix(11) * 1000);
    for (int i = 0; i < 60; ++i) {
        runFor(1);
        ASSERT_EQ(outage(), "") << i << " s late";
    }
    EXPECT_FALSE(told);
    EXPECT_EQ(countdown(), "正在开奖……");
}

TEST(ServiceAddressText, HostAndPortOnlyAndNothingANetworkAnswerCouldSmuggleIn) {
    struct Case {
        std::string url;
        std::string shown;
    };
    const Case cases[] = {
        {"http://127.0.0.1:19300/draw.php", "127.0.0.1:19300"},
        {"https://player:secret@draws.example.net:8443/a?b#c", "draws.example.net:8443"},
        {"http://[::1]:19300/", "[::1]:19300"},
        {"localhost:19301", "localhost:19301"},
        {"http://a b<i>\n\xe2\x80\xae/x", "a?b?i?????"},
        {"", ""},
        {"http://" + std::string(100, 'a') + "/", std::string(64, 'a')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::serviceAddressText(c.url), c.shown) << c.url;
}

// The plan's lines by the first period each covers ("063-065期 …" is 63).
// The first line stands for the draws before the replayed window and is left out.
std::map<int, std::string> linesByFirstPeriod(const std::string& box) {
    std::map<int, std::string> lines;
    const std::string plan = box.substr(0, box.find("\r\n\r\n当前计划统计"));
    const auto all = platform::splitText(plan, "\r\n");
    for (std::size_t i = 1; i < all.size(); ++i)
        lines[std::stoi(all[i].substr(0, 3))] = all[i];
    return lines;
}

class RebuildTest : public IntakeTest, public ::testing::WithParamInterface<int> {};

TEST_P(RebuildTest, LinesShownLiveReadTheSameAfterARebuild) {
    periods = GetParam();
    window.texts["组合框_公式期数"] = std::to_string(periods);
    publish(60);
    time.setUnixMillis(drawUnix(60) * 1000 + 30'000);
    ASSERT_TRUE(startUp());
    for (int seq = 61; seq <= 66; ++seq) {
        publish(seq);
        time.setUnixMillis(drawUnix(seq) * 1000 + 1000);
        workTick();
        ASSERT_EQ(history.front().issueSeq, seqText(seq));
    }
    ASSERT_EQ(history.size(), 56u);
    const std::string live = box.text;
    EXPECT_EQ(live, backtestOfHeldDraws()) << "plan-backtest on the window's draws prints its text";

    // The rebuild replays the 50 newest draws: a window six draws shorter.
    commands.clearPlan();
    ASSERT_EQ(messages.shown.size(), 1u);
    const auto before = linesByFirstPeriod(live);
    const auto after = linesByFirstPeriod(box.text);
    ASSERT_LT(after.size(), before.size());
    int compared = 0;
    for (const auto& [first, line] : after) {
        ASSERT_EQ(before.count(first), 1u) << "a line the live plan never showed: " << line;
        EXPECT_EQ(line, before.at(first));
        ++compared;
    }
    EXPECT_GE(compared, 40 / periods) << "the lines of the shared window were compared";
}

INSTANTIATE_TEST_SUITE_P(Periods, RebuildTest, ::testing::Values(1, 2, 3));

// A draw a broken or hostile service may send; "" takes the slot's own value.
struct Impossible {
    const char* what;
    const char* prefix;
    const char* seq;
    const char* numbers;
};
const Impossible kImpossible[] = {
    {"no die shows 0", "", "", "0,0,0"},
    {"no die shows 9", "", "", "9,9,9"},
    {"dice above 6", "", "", "7,8,9"},
    {"two dice", "", "", "1,1"},
    {"four dice", "", "", "2,2,2,2"},
    {"a blank before", "", "", " 1,2,3"},
    {"words", "", "", "一,二,三"},
    {"period 083", "", "083", ""},
    {"period 000", "", "000", ""},
    {"letters in the period", "", "0a1", ""},
    {"a short period", "", "30", ""},
    {"letters in the day", "2026121x", "", ""},
    {"no such day", "20261131", "", ""},
};

std::string rowText(const draws::DrawRecord& d) {
    return d.issuePrefix + "|+|" + d.issueSeq + "|+|" + d.drawTime + "|+|" + d.numbers + "|+|" +
           std::to_string(d.seed) + "\r\n";
}

draws::DrawRecord hostileDraw(const Impossible& c, int slot) {
    draws::DrawRecord d = drawOf(slot);
    if (*c.prefix != '\0')
        d.issuePrefix = c.prefix;
    if (*c.seq != '\0')
        d.issueSeq = c.seq;
    if (*c.numbers != '\0')
        d.numbers = c.numbers;
    return d;
}

// The settled lines of the box's statistics: 中 + 挂.
int settledLines(const std::string& box) {
    const auto at = box.find("当前计划统计：总计");
    if (at == std::string::npos)
        return -1;
    const std::string tail = box.substr(at);
    const auto hits = tail.find("期，中");
    const auto misses = tail.find("期，挂");
    return std::stoi(tail.substr(hits + std::string("期，中").size())) +
           std::stoi(tail.substr(misses + std::string("期，挂").size()));
}

// One hostile answer: what it is and the draw it carries.
struct Hostile {
    std::string what;
    draws::DrawRecord draw;
};

std::vector<Hostile> impossibleAt(int slot) {
    std::vector<Hostile> cases;
    for (const Impossible& c : kImpossible)
        cases.push_back({c.what, hostileDraw(c, slot)});
    return cases;
}

void PrintTo(const Hostile& hostile, std::ostream* out) {
    *out << hostile.what;
}

std::string caseName(const ::testing::TestParamInfo<Hostile>& info) {
    return "case" + std::to_string(info.index);
}

class HostileRowTest : public IntakeTest, public ::testing::WithParamInterface<Hostile> {};

// Recent draws 060 to 011 with one hostile row among them: the client holds,
// lists and replays the fifty real draws, as if the row had not been sent.
TEST_P(HostileRowTest, IsDroppedAsIfNotSent) {
    SCOPED_TRACE(GetParam().what);
    draws::DrawHistory real;
    for (int seq = 60; seq >= 11; --seq)
        real.push_back(drawOf(seq));
    publish(60);
    service.rows.clear();
    for (const draws::DrawRecord& d : real) {
        service.rows += rowText(d);
        if (d.issueSeq == "030")
            service.rows += rowText(GetParam().draw);
    }
    time.setUnixMillis(drawUnix(60) * 1000 + 30'000);
    ASSERT_TRUE(startUp());
    EXPECT_EQ(history, real);
    ASSERT_EQ(window.rows.size(), 50u);
    for (std::size_t i = 0; i < real.size(); ++i) {
        EXPECT_EQ(window.rows[i].first, real[i].issueSeq);
        EXPECT_EQ(window.rows[i].second, real[i].numbers);
    }
    // With one period a line, every real draw settles one line; no other does.
    EXPECT_EQ(settledLines(box.text), 50) << box.text;
    EXPECT_EQ(box.text, backtestOfHeldDraws());
}

std::vector<Hostile> hostileRows() {
    std::vector<Hostile> cases = impossibleAt(29);
    draws::DrawRecord repeated = drawOf(30);
    repeated.numbers = "6,6,6";
    cases.push_back({"030 again", repeated});
    cases.push_back({"out of order", drawOf(45)});
    cases.push_back({"the next day", {"20261212", "001", "2026-12-12 08:40:00", "1,2,3", 5}});
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Rows, HostileRowTest, ::testing::ValuesIn(hostileRows()), caseName);

// A row of a day that has not come, sent first as if it were the newest draw,
// would outrank every real draw: the history would hold it and refuse each
// new draw as older. It is dropped; the real draws are held and followed.
TEST_F(IntakeTest, ADrawOfADayNotYetComeOutranksNothing) {
    publish(60);
    const draws::DrawRecord future{"20300101", "001", "2030-01-01 08:40:00", "1,2,3", 5};
    service.rows = rowText(future) + service.rows;
    time.setUnixMillis(drawUnix(60) * 1000 + 30'000);
    ASSERT_TRUE(startUp());
    ASSERT_EQ(history.size(), 50u);
    EXPECT_EQ(history.front(), drawOf(60));
    EXPECT_EQ(history.back(), drawOf(11));

    publish(61);
    time.setUnixMillis(drawUnix(61) * 1000 + 1000);
    workTick();
    ASSERT_EQ(history.size(), 51u);
    EXPECT_EQ(history.front(), drawOf(61));
    EXPECT_EQ(settledLines(box.text), 51);
}

class HostileNewestTest : public IntakeTest, public ::testing::WithParamInterface<Hostile> {};

// An impossible newest draw is treated as one that could not be fetched:
// nothing is shown, listed or settled, and the real draw is taken later.
TEST_P(HostileNewestTest, IsLikeADrawNotFetched) {
    SCOPED_TRACE(GetParam().what);
    const draws::DrawRecord& hostile = GetParam().draw;
    publish(60);
    time.setUnixMillis(drawUnix(60) * 1000 + 30'000);
    ASSERT_TRUE(startUp());
    const std::string atStart = box.text;

    service.newestIssue = std::string(kDay) + "061";
    service.newestDrawText = hostile.issuePrefix + "| |" + hostile.issueSeq + "| |" +
                             hostile.drawTime + "| |" + hostile.numbers + "| |" +
                             std::to_string(hostile.seed) + "| |" + kDay + "| |062| |" +
                             drawTime(62);
    time.setUnixMillis(drawUnix(61) * 1000 + 1000);
    workTick();
    EXPECT_EQ(clock.pair().current, drawOf(60));
    EXPECT_EQ(shownIssue(), "当前期号：060");
    EXPECT_EQ(history.size(), 50u);
    EXPECT_EQ(window.rows.size(), 50u);
    EXPECT_EQ(box.text, atStart);
    EXPECT_EQ(countdown(), "正在开奖……");

    publish(61);
    time.advanceMillis(6000);
    workTick();
    ASSERT_EQ(history.size(), 51u);
    EXPECT_EQ(history.front(), drawOf(61));
    EXPECT_EQ(shownIssue(), "当前期号：061");
    EXPECT_EQ(settledLines(box.text), 51);
}

std::vector<Hostile> hostileNewest() {
    std::vector<Hostile> cases = impossibleAt(61);
    cases.push_back({"older than the one held", drawOf(59)});
    cases.push_back({"a day not yet come", {"20261213", "001", "2026-12-13 08:40:00", "1,2,3", 5}});
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Newest, HostileNewestTest, ::testing::ValuesIn(hostileNewest()), caseName);

// The fetch of the due draw hangs; a plan command given meanwhile says at
// once that it waits for the draw service and runs within ten seconds (fake
// time), not after the fetch's time-outs. The cut fetch is tried again later.
TEST_F(IntakeTest, APlanCommandDuringAHangingFetchSaysItWaitsAndRunsSoon) {
    publish(60);
    time.setUnixMillis(drawUnix(60) * 1000 + 30'000);
    ASSERT_TRUE(startUp());
    messages.shown.clear();

    struct Click {
        const char* command;
        std::function<void()> give;
        std::function<bool()> ran;
    };
    window.texts["组合框_公式期数"] = "2";  // so the switch has work to do
    const Click clicks[] = {
        {"clear plan", [this] { commands.clearPlan(); },
         [this] { return messages.shown.size() == 1; }},
        {"period switch", [this] { commands.switchPeriods(); }, [this] { return periods == 2; }},
    };
    int seq = 60;
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.command);
        time.setUnixMillis(drawUnix(seq + 1) * 1000 + 1000);
        std::optional<std::int64_t> clickedAt;
        std::string labelAtClick;
        bool busyAtClick = false;
        bool ranAtClick = false;
        // Three seconds into the wait, the user clicks.
        const auto userClicks = [&] {
            if (clickedAt || time.unixMillis() < drawUnix(seq + 1) * 1000 + 4000)
                return;
            clickedAt = time.unixMillis();
            click.give();
            labelAtClick = countdown();
            busyAtClick = window.busy;
            ranAtClick = click.ran();
        };
        http.hang = FakeExchange::Hang{&time, 30'000, userClicks};
        workTick();
        ASSERT_TRUE(clickedAt.has_value());
        EXPECT_EQ(labelAtClick, "等待开奖服务……");
        EXPECT_TRUE(busyAtClick);
        EXPECT_FALSE(ranAtClick) << "never inside the fetch";
        EXPECT_TRUE(click.ran());
        // Only the wait moves the fake time: the command ran this soon.
        EXPECT_LE(time.unixMillis() - *clickedAt, 10'000);
        EXPECT_FALSE(window.busy);
        EXPECT_FALSE(clock.fetchBusy());
        EXPECT_EQ(history.size(), static_cast<std::size_t>(50 + seq - 60));

        // The service answers again: the draw is taken six seconds later.
        http.hang.reset();
        ++seq;
        publish(seq);
        time.advanceMillis(5'900);
        workTick();
        EXPECT_EQ(history.front().issueSeq, seqText(seq - 1));
        time.advanceMillis(100);
        workTick();
        EXPECT_EQ(history.front().issueSeq, seqText(seq));
    }
}

// No draw of the game is more than a day away: a next time in 2099 gives no
// countdown of years; the client waits and asks as while the time is unknown.
TEST_F(IntakeTest, ANextDrawTimeFarAwayShowsNoCountdown) {
    publish(60);
    time.setUnixMillis(drawUnix(60) * 1000 + 30'000);
    ASSERT_TRUE(startUp());
    publish(61);
    const std::string farAway = std::string(kDay) + "| |062| |2099-12-31 23:59:00";
    service.newestDrawText = service.newestDrawText.substr(
                                 0, service.newestDrawText.rfind(std::string(kDay) + "| |062")) +
                             farAway;
    time.setUnixMillis(drawUnix(61) * 1000 + 1000);
    workTick();
    ASSERT_EQ(history.front(), drawOf(61)) << "the draw itself is real";
    EXPECT_EQ(clock.nextDrawTime(), 0);
    time.advanceMillis(1000);
    workTick();
    EXPECT_EQ(countdown(), "正在开奖……");

    publish(62);
    time.setUnixMillis(drawUnix(62) * 1000 + 7000);
    workTick();
    ASSERT_EQ(history.front(), drawOf(62));
    workTick();
    EXPECT_EQ(countdown(), "09：53") << "a sane next time counts down again";
}

}  // namespace
}  // namespace quorsa
