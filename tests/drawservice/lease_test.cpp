// The lease on the schedule, the same on a file and on a shared database:
// one holder at a time, lost by a holder that stops renewing, and fencing,
// so that a holder that stood still writes no draw once another took over.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "drawservice/schedule/draw_schedule.h"
#include "service/codec/draw_time.h"
#include "support.h"
#ifdef QUORSA_HAVE_POSTGRESQL
#include "postgres_server.h"
#endif

namespace quorsa::drawservice {
namespace {

using testing::drawAt;

// A fresh store of simulated draws: its location.
struct MakeStore {
    const char* kind;
    std::string (*make)(const testing::TempDir& dir);
};

// Names the parameter in test lists (a bare function pointer prints as an
// address, which differs from build to build).
void PrintTo(const MakeStore& store, std::ostream* out) {
    *out << store.kind;
}

std::string sqliteFile(const testing::TempDir& dir) {
    return dir.file("draws.db");
}

#ifdef QUORSA_HAVE_POSTGRESQL
std::string postgresDatabase(const testing::TempDir&) {
    auto& server = testing::PostgresServer::get();
    return server.url(server.newDatabase());
}
#endif

class Lease : public ::testing::TestWithParam<MakeStore> {};

// Renews `store`'s lease until it holds it (true) or 30 s pass (false).
bool takeOver(DrawStore& store) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string error;
    while (!store.holdLead(error)) {
        EXPECT_EQ(error, "");
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

TEST_P(Lease, AHolderThatStoodStillLosesTheScheduleAndWritesNothingAfter) {
    testing::TempDir dir;
    const std::string location = GetParam().make(dir);
    auto first = testing::openStore(location);
    auto second = testing::openStore(location);
    std::string error;
    ASSERT_TRUE(first->holdLead(error)) << error;
    EXPECT_FALSE(second->holdLead(error)) << "one holder at a time";
    EXPECT_EQ(error, "");
    std::size_t added = 0;
    EXPECT_FALSE(second->addDrawn({drawAt("001", 1000)}, added, error))
        << "no draw without the lease";
    error.clear();
    ASSERT_TRUE(first->addDrawn({drawAt("001", 1000)}, added, error)) << error;
    EXPECT_EQ(added, 1u);

    // The first stops renewing (stopped, hung, cut off); the second takes over.
    ASSERT_TRUE(takeOver(*second)) << "the lease of a holder that stopped renewing runs out";
    StoredDraw drawnBySecond = drawAt("002", 1600);
    drawnBySecond.numbers = "4,5,6";
    ASSERT_TRUE(second->addDrawn({drawnBySecond}, added, error)) << error;

    // The first wakes with the draw it made for the same slot, and the next.
    StoredDraw stale = drawAt("002", 1600);
    stale.numbers = "1,1,1";
    EXPECT_FALSE(first->addDrawn({stale, drawAt("003", 2200)}, added, error));
    EXPECT_NE(error.find("no longer keeps the schedule"), std::string::npos) << error;
    std::vector<StoredDraw> stored;
    ASSERT_TRUE(second->recent(10, stored, error)) << error;
    ASSERT_EQ(stored.size(), 2u) << "nothing of the stale holder's write";
    EXPECT_EQ(stored.front().numbers, "4,5,6");
    error.clear();
    EXPECT_FALSE(first->holdLead(error)) << "the new holder keeps it";
    EXPECT_EQ(error, "");

    // A holder that stops cleanly hands over at once.
    second->releaseLead();
    EXPECT_TRUE(first->holdLead(error)) << error;
}

INSTANTIATE_TEST_SUITE_P(Sqlite, Lease, ::testing::Values(MakeStore{"file", &sqliteFile}));
#ifdef QUORSA_HAVE_POSTGRESQL
INSTANTIATE_TEST_SUITE_P(Postgres, Lease, ::testing::Values(MakeStore{"database", &postgresDatabase}));
#endif

// Two services on one file, as an operator who starts a second by mistake
// (or on purpose, for a stand-by) has them: one keeps the schedule, the
// other serves; a stopped or killed keeper is replaced, and the draws stay
// one gapless run with one draw per slot.
TEST(LeaseOnAFile, OneInstanceKeepsTheScheduleThroughAStopAndAKill) {
    testing::TempDir dir;
    const std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--data", dir.file("d.db"),
                                           "--demo-interval", "1"};
    testing::Program first(args, dir.file("first.log"));
    const int port = testing::portOf(first.readLine());
    ASSERT_GT(port, 0);
    ASSERT_TRUE(testing::awaitText(dir.file("first.log"), "this instance keeps the schedule"));
    testing::Program second(args, dir.file("second.log"));
    ASSERT_GT(testing::portOf(second.readLine()), 0);
    EXPECT_TRUE(testing::awaitText(dir.file("second.log"), "another instance keeps the schedule"));
    EXPECT_EQ(testing::fileText(dir.file("second.log")).find("this instance keeps the schedule"),
              std::string::npos);

    first.signal(SIGSTOP);
    EXPECT_TRUE(testing::awaitText(dir.file("second.log"), "this instance keeps the schedule"))
        << "a keeper that stands still loses the schedule";
    first.signal(SIGCONT);
    EXPECT_TRUE(testing::awaitText(dir.file("first.log"), "another instance keeps the schedule"));
    EXPECT_EQ(second.finish(SIGKILL), 128 + SIGKILL);
    EXPECT_TRUE(testing::awaitText(dir.file("first.log"), "this instance keeps the schedule", 2));
    const std::string afterKill = testing::newestIssue(port);
    ASSERT_TRUE(testing::awaitNewestIssue(port, [&](const std::string& issue) {
        return issue > afterKill;
    }));

    const testing::Json answer = testing::serviceCall(port, "select_draw", {"", "1000"}, 5);
    ASSERT_EQ(answer["errcode"], 0) << answer;
    const std::string table =
        testing::Json::parse(answer["data"].get<std::string>(), nullptr, false).value("data", "");
    int gaps = 0;
    int rows = 0;
    std::int64_t previousLinear = -1;
    std::int64_t previousUnix = -1;
    for (std::size_t at = 0; at < table.size();) {
        const std::size_t end = std::min(table.find("\r\n", at), table.size());
        const std::string row = table.substr(at, end - at);
        at = end + 2;
        // prefix|+|seq|+|time|+|numbers|+|seed
        const auto fields = [&] {
            std::vector<std::string> out;
            for (std::size_t p = 0;;) {
                const std::size_t n = row.find("|+|", p);
                out.push_back(row.substr(p, n - p));
                if (n == std::string::npos) {
                    return out;
                }
                p = n + 3;
            }
        }();
        ASSERT_EQ(fields.size(), 5u) << row;
        const auto linear = linearFromIssue(fields[0] + fields[1]);
        const auto unix = codec::parseDrawTime(fields[2]);
        ASSERT_TRUE(linear && unix) << row;
        if (previousLinear >= 0 && (*linear != previousLinear - 1 || *unix != previousUnix - 1)) {
            ++gaps;
        }
        previousLinear = *linear;
        previousUnix = *unix;
        ++rows;
    }
    EXPECT_EQ(rows, 1000);
    EXPECT_EQ(gaps, 0) << "one draw for every slot, none twice";
    EXPECT_EQ(first.finish(SIGTERM), 0);
}

}  // namespace
}  // namespace quorsa::drawservice
