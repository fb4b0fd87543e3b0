/*
 * Runs the draw-service program as a child process through Program and checks its command line
 * behaviour end to end: serving HTTP on demo and real schedules, ending on SIGTERM or SIGINT,
 * keeping draws in its data file, the import and publish subcommands, help, and usage errors. Each
 * test works in its own temporary directory. The child's first stdout line announces the port it
 * listens on, read with portOf, and finish delivers a signal or none and returns the exit status.
 * latestRealIssue and publish compute the issue due now and wrap one publish run.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "drawservice/schedule/draw_schedule.h"
#include "service/codec/draw_time.h"
#include "support.h"

namespace quorsa::drawservice {
namespace {

using testing::Json;

using testing::Program;
using testing::fileText;
using testing::portOf;
using testing::serviceCall;
using testing::newestIssue;
using testing::awaitNewestIssue;

TEST(Program, ServesDemoDrawsStopsOnSigtermAndKeepsDrawsAcrossRestart) {
    testing::TempDir dir;
    const std::string data = dir.file("draws.db");
    std::string firstIssue;
    Json firstRows;
    {
        // --announce-version sets the version string that the init answer reports, checked a few
        // lines below.
        Program program({"--listen", "127.0.0.1:0", "--data", data, "--demo-interval", "1",
                         "--announce-version", "2.0"},
                        dir.file("err1"));
        const std::string line = program.readLine();
        // readLine returns exactly one newline-terminated line, the listening announcement.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
        const int port = portOf(line);
        ASSERT_GT(port, 0);
        // The rand sent, 42, is what decodedData needs to decode the answer's data field.
        const Json init = serviceCall(port, "init", {}, 42);
        ASSERT_EQ(init["errcode"], 0) << init;
        EXPECT_EQ(testing::decodedData(init, 42)["version"], "2.0");
        firstIssue = newestIssue(port);
        // An issue is an 8-digit date followed by a 3-digit sequence number, 11 characters in all.
        EXPECT_EQ(firstIssue.size(), 11u);
        // With a one-second demo interval, a later issue should show up soon after firstIssue.
        EXPECT_TRUE(awaitNewestIssue(port, [&](const std::string& issue) {
            return issue > firstIssue;
        })) << "the demo schedule draws again";
        firstRows = serviceCall(port, "select_draw", {"", "1000"}, 1);
        EXPECT_EQ(program.finish(SIGTERM), 0);
        // The request log on stderr records answers to /newphase.txt under the newphase route with
        // the outcome ok.
        EXPECT_NE(fileText(dir.file("err1")).find("/newphase.txt newphase ok"), std::string::npos);
    }
    Program again({"--listen", "127.0.0.1:0", "--data", data, "--demo-interval", "1"},
                  dir.file("err2"));
    const int port = portOf(again.readLine());
    const Json rows = serviceCall(port, "select_draw", {"", "1000"}, 1);
    // The rows of the first run are still there, unchanged, under any new ones.
    const std::string before = firstRows["data"];
    const std::string after = rows["data"];
    // Rows store the issue as prefix|+|seq, so this finds firstIssue's row in the first run's list
    // and keeps it together with every older row after it.
    const std::string tail =
        before.substr(before.find(firstIssue.substr(0, 8) + "|+|" + firstIssue.substr(8)));
    // The last 400 characters are dropped because draws made after the restart push the oldest of
    // the first run's 1000 rows out of the 1000-row window.
    EXPECT_NE(after.find(tail.substr(0, tail.size() - 400)), std::string::npos);
    // SIGINT also ends the service with status 0.
    EXPECT_EQ(again.finish(SIGINT), 0);
}

TEST(Program, ALogNobodyReadsCostsLinesNotServiceAndSigtermStillEndsIt) {
    testing::TempDir dir;
    // With no stderr file given, the child's log lines are left unread, which is the situation
    // this test needs.
    Program program({"--listen", "127.0.0.1:0", "--data", dir.file("d.db"), "--demo-interval", "1"},
                    "");
    const int port = portOf(program.readLine());
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    // A 20 s read timeout turns a service stuck on logging into a failed request instead of a hung
    // test.
    client.set_read_timeout(20);
    // Each answer writes a line: far more than the pipe and the log queue hold.
    for (int i = 0; i < 5000; ++i) {
        const auto res = client.Get("/newphase.txt");
        ASSERT_TRUE(res && res->status == 200) << "request " << i + 1 << " was not answered";
    }
    const auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    const std::string name = "draw_service_log_lines_dropped_total ";
    // Searching for a newline followed by the name finds the sample line, not the # HELP or # TYPE
    // lines, where other text comes before the name.
    const std::size_t at = metrics->body.find("\n" + name);
    ASSERT_NE(at, std::string::npos) << metrics->body;
    // The digits after the name and its space are the count of log lines dropped, which must be
    // positive after 5000 logged answers.
    EXPECT_GT(std::stol(metrics->body.substr(at + 1 + name.size())), 0);
    EXPECT_EQ(program.finish(SIGTERM), 0) << "ended on SIGTERM";
}

TEST(Program, DefaultDataFileIsInTheUsersDataFolder) {
    testing::TempDir dir;
    // With XDG_DATA_HOME set and no --data, the store must appear at
    // XDG_DATA_HOME/quorsa/draw-service.db.
    Program program({"--listen", "127.0.0.1:0"}, dir.file("err"),
                    {"XDG_DATA_HOME=" + dir.path().string()});
    ASSERT_GT(portOf(program.readLine()), 0);
    EXPECT_EQ(program.finish(SIGTERM), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "quorsa" / "draw-service.db"));
}

TEST(Program, ImportReportsEveryRefusedLineAndFailsWhenOneWas) {
    testing::TempDir dir;
    // No header: the first line is a draw.
    std::ofstream(dir.file("draws.csv")) << "20261211001,2026-12-11 08:40:00,\"2,3,5\"\n"
                                            "20261211002,2026-12-11 08:50:00,\"0,3,5\"\n"
                                            "20261211003,2026-12-11 09:00:00,\"6,6,6\"\n";
    {
        Program program({"import", "--data", dir.file("d.db"), dir.file("draws.csv")},
                        dir.file("err"));
        // Two draws import, yet the exit status is 1 because one line was refused.
        EXPECT_EQ(program.readLine(), "imported 2 draws, 0 already stored, refused 1 lines\n");
        EXPECT_EQ(program.finish(), 1);
        const std::string errors = fileText(dir.file("err"));
        EXPECT_NE(errors.find("draws.csv:2: bad numbers"), std::string::npos) << errors;
    }
    std::ofstream(dir.file("more.csv")) << "issue,draw time,numbers\n"
                                           "20261211001,2026-12-11 08:40:00,235\n"
                                           "20261211003,2026-12-11 09:00:00,\"6,6,5\"\n"
                                           "20261211004,2026-12-11 09:10:00,\"1,2,3\"\n";
    {
        Program program({"import", "--data", dir.file("d.db"), dir.file("more.csv")},
                        dir.file("err"));
        EXPECT_EQ(program.readLine(), "imported 1 draws, 1 already stored, refused 1 lines\n");
        EXPECT_EQ(program.finish(), 1);
        const std::string errors = fileText(dir.file("err"));
        EXPECT_NE(errors.find("more.csv:3: issue 20261211003 is stored as 20261211003 6,6,6"),
                  std::string::npos)
            << errors;
    }
    std::string error;
    auto store = DrawStore::open(dir.file("d.db"), error);
    ASSERT_TRUE(store);
    std::vector<StoredDraw> stored;
    ASSERT_TRUE(store->recent(10, stored, error));
    ASSERT_EQ(stored.size(), 3u);
    // recent() lists newest first: 004, 003, 001, so index 1 is issue 003, still 6,6,6.
    EXPECT_EQ(stored[1].numbers, "6,6,6") << "a conflicting line never replaces a draw";

    std::ofstream(dir.file("good.csv")) << "20261211005,2026-12-11 09:20:00,\"1,2,3\"\n";
    Program good({"import", "--data", dir.file("d.db"), dir.file("good.csv")}, dir.file("err"));
    EXPECT_EQ(good.readLine(), "imported 1 draws, 0 already stored, refused 0 lines\n");
    // The status is 0 only when no line was refused.
    EXPECT_EQ(good.finish(), 0);
}

TEST(Program, HelpPrintsTheUsageAndSucceeds) {
    testing::TempDir dir;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"publish", "--help"}, {"--listen", "127.0.0.1:1", "--help"}}) {
        Program program(args, dir.file("err"));
        const std::string out = program.readLine();
        EXPECT_EQ(out.rfind("usage: draw-service", 0), 0u) << out;
        EXPECT_EQ(program.finish(), 0);
        // Help goes to stdout only; stderr stays empty.
        EXPECT_EQ(fileText(dir.file("err")), "");
    }
}

// The issue drawn most recently on the real schedule, and its slot.
std::pair<std::string, std::int64_t> latestRealIssue() {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::int64_t slot = DrawSchedule::real().slotAt(now);
    return {issueFromLinear(slot).text(), slot};
}

// Runs `draw-service publish` to its end: exit code, stdout, stderr.
struct Published {
    int code;
    std::string out;
    std::string err;
};
// args is taken by value so the publish subcommand and this test's data file can be put in front
// of it.
Published publish(const testing::TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"publish", "--data", dir.file("d.db")});
    Program program(args, dir.file("publish-err"));
    Published result;
    result.out = program.readLine();
    result.code = program.finish();
    result.err = fileText(dir.file("publish-err"));
    return result;
}

TEST(Program, PublishedDrawsReachTheRunningServiceWhichSimulatesNone) {
    testing::TempDir dir;
    // --no-simulate makes the service serve only stored draws and never invent any.
    Program service({"--listen", "127.0.0.1:0", "--data", dir.file("d.db"), "--no-simulate"},
                    dir.file("err"));
    const int port = portOf(service.readLine());
    ASSERT_GT(port, 0);
    // With nothing stored, newestdraw answers with errcode 1006 and no issue is shown.
    EXPECT_EQ(serviceCall(port, "newestdraw", {}, 5)["errcode"], 1006) << "nothing invented";
    EXPECT_EQ(newestIssue(port), "");

    const auto [issue, slot] = latestRealIssue();
    const std::string drawTime = codec::formatDrawTime(DrawSchedule::real().slotTime(slot));
    // Numbers given as 5,2,3 are reported sorted as 2,3,5 together with the slot's draw time.
    const Published first = publish(dir, {issue, "5,2,3"});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, "published " + issue + " 2,3,5 at " + drawTime + "\n");
    EXPECT_TRUE(awaitNewestIssue(port, [&](const std::string& shown) { return shown == issue; }))
        << "the running service answers with the published draw";
    const Json newest = serviceCall(port, "newestdraw", {}, 7);
    ASSERT_EQ(newest["errcode"], 0) << newest;
    const std::string text = testing::decodedData(newest, 7)["data"];
    const IssueNumber next = issueFromLinear(slot + 1);
    const std::string nextTime = codec::formatDrawTime(DrawSchedule::real().slotTime(slot + 1));
    // newestdraw fields are split by "| |": date prefix, sequence, draw time, numbers, and later
    // the next issue's prefix, sequence and time on the real schedule. For example "20261211|
    // |021| |…".
    EXPECT_EQ(text.rfind(issue.substr(0, 8) + "| |" + issue.substr(8) + "| |" + drawTime +
                             "| |2,3,5| |",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("| |" + next.prefix + "| |" + next.seq + "| |" + nextTime),
              std::string::npos)
        << "the next draw is announced on the real schedule: " << text;

    // The same dice in compact form, given with the matching --time, counts as already published
    // and exits 0.
    const Published again = publish(dir, {issue, "235", "--time", drawTime});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out.rfind("already published " + issue, 0), 0u) << again.out;

    // Two slots ahead of the one due now is sure not to have been drawn yet.
    const std::string future = issueFromLinear(slot + 2).text();
    // Cases in order: the numbers conflict, the issue is malformed, the issue does not exist, a
    // value is not a die face, only two dice, the time is malformed, the time is one second before
    // the slot's time, and the issue lies in the future.
    const std::vector<std::vector<std::string>> refused = {
        {issue, "1,1,6"},                             // conflicts with the published draw
        {"2026121100", "1,2,3"},                      // malformed issue
        {"20261211083", "1,2,3"},                     // no such issue
        {issue, "1,2,7"},                             // not dice
        {issue, "1,2"},                               // two dice
        {issue, "1,2,3", "--time", "2026-12-11 8:40"},  // malformed time
        {issue, "1,2,3", "--time", codec::formatDrawTime(DrawSchedule::real().slotTime(slot) - 1)},
        {future, "1,2,3"},  // not drawn yet
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Published result = publish(dir, args);
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.out, "");
        // Each refusal is a single stderr line with the fixed "publish refused" prefix and nothing
        // on stdout.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.err.rfind("draw-service: publish refused: ", 0), 0u) << result.err;
    }
    const Json rows = serviceCall(port, "select_draw", {"", "10"}, 1);
    ASSERT_EQ(rows["errcode"], 0) << rows;
    const std::string all = rows["data"];
    // Rows are joined by CRLF, so its absence means the list holds exactly one draw.
    EXPECT_EQ(all.find("\r\n"), std::string::npos) << "still one draw: " << all;
    EXPECT_NE(all.find("|+|2,3,5|+|"), std::string::npos) << all;
    EXPECT_EQ(service.finish(SIGTERM), 0);
}

TEST(Program, RefusesWhatTheSynopsisDoesNotHave) {
    testing::TempDir dir;
    // Each case must exit 2 with the usage text. They include a port above 65535, a zero demo
    // interval, an option with no value, import without a file, options another mode does not
    // take, --no-simulate together with a demo interval, --data together with --database, a file
    // path as --database, --time outside publish, and publish without numbers.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--listen", "nonsense"},
        {"--listen", "127.0.0.1:70000"},
        {"--demo-interval", "0"},
        {"--listen"},
        {"import", "--data", dir.file("d.db")},
        {"import", "--data", dir.file("d.db"), "a.csv", "--listen", "127.0.0.1:1"},
        {"extra"},
        {"--no-simulate", "--demo-interval", "1"},
        {"--data", dir.file("d.db"), "--database", "postgresql://localhost/x"},
        {"--database", "/tmp/file.db"},
        {"--time", "2026-12-11 08:40:00"},
        {"import", "--no-simulate", "--data", dir.file("d.db"), "a.csv"},
        {"publish", "--data", dir.file("d.db"), "20261211001"},
        {"publish", "--data", dir.file("d.db"), "20261211001", "1,2,3", "--listen", "127.0.0.1:1"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        Program program(args, dir.file("err"));
        EXPECT_EQ(program.finish(), 2);
        EXPECT_NE(fileText(dir.file("err")).find("usage: draw-service"), std::string::npos);
    }
}

}  // namespace
}  // namespace quorsa::drawservice
