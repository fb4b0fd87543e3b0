// The service on a shared PostgreSQL database as operators run it: set up by
// its owner, read by instances with a read-only role, and never held up by
// another session's lock.
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <signal.h>

#include <memory>

#include "drawservice/schedule/draw_schedule.h"
#include "postgres_server.h"

namespace quorsa::drawservice {
namespace {

using testing::Json;
using testing::PostgresServer;
using testing::Program;

// The issue drawn most recently on the real schedule.
std::string latestRealIssue(int back = 0) {
    // Seconds since the Unix epoch, the unit slotAt takes.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // slotAt gives the linear index of the slot due at `now`; subtracting `back` steps to earlier
    // issues, so back = 1 names the draw before the newest.
    return issueFromLinear(DrawSchedule::real().slotAt(now) - back).text();
}

struct Ran {
    int code;
    std::string out;
    std::string err;
};

// Reads the single stdout line with a 30 s limit, then collects the exit code and whatever the
// program wrote to run-err.
Ran runToEnd(const testing::TempDir& dir, const std::vector<std::string>& args) {
    Program program(args, dir.file("run-err"));
    Ran ran;
    ran.out = program.readLine(30);
    ran.code = program.finish(0, 30);
    ran.err = testing::fileText(dir.file("run-err"));
    return ran;
}

TEST(Postgres, OnlyTheOwnerSetsTheDatabaseUpAndAReadOnlyRoleServesRealDraws) {
    auto& pg = PostgresServer::get();
    const std::string db = pg.newDatabase();
    testing::TempDir dir;

    // A serving instance pointed at an empty database with real draws only must exit 1 with
    // exactly one stderr line that names the init-db command to run.
    const Ran serving = runToEnd(dir, {"--listen", "127.0.0.1:0", "--database", pg.url(db), "--no-simulate"});
    EXPECT_EQ(serving.code, 1) << "a serving instance creates no table";
    EXPECT_EQ(std::count(serving.err.begin(), serving.err.end(), '\n'), 1) << serving.err;
    EXPECT_NE(serving.err.find("draw-service init-db --no-simulate"), std::string::npos)
        << serving.err;
    // run() returns the error text, so a non-empty result shows that the draws table still does
    // not exist.
    EXPECT_NE(pg.run(db, "SELECT 1 FROM draws"), "") << "still no table";

    const Ran init = runToEnd(dir, {"init-db", "--database", pg.url(db), "--no-simulate"});
    EXPECT_EQ(init.code, 0) << init.err;
    EXPECT_EQ(init.out, "the database is set up for real draws\n");
    EXPECT_EQ(init.err, "");
    // The deploy roles script creates the draws_writer and draws_reader roles that the URLs below
    // log in as.
    ASSERT_EQ(pg.run(db, testing::fileText(QUORSA_SOURCE_DIR "/deploy/roles.sql")), "");

    const std::string issue = latestRealIssue();
    const Ran published =
        runToEnd(dir, {"publish", "--database", pg.url(db, "draws_writer"), issue, "1,2,3"});
    EXPECT_EQ(published.code, 0) << published.err;

    Program reader({"--listen", "127.0.0.1:0", "--database", pg.url(db, "draws_reader"),
                    "--no-simulate"},
                   dir.file("reader-err"));
    // The instance listens on port 0; its first stdout line names the port it got, which portOf
    // extracts, or a value of 0 or less when none is given.
    const int port = testing::portOf(reader.readLine(30));
    ASSERT_GT(port, 0) << testing::fileText(dir.file("reader-err"));
    EXPECT_TRUE(testing::awaitNewestIssue(port, [&](const std::string& shown) { return shown == issue; }));
    const Json rows = testing::serviceCall(port, "select_draw", {"", "10"}, 3);
    ASSERT_EQ(rows["errcode"], 0) << rows;
    // Each select_draw row has its fields split by "|+|", so the published numbers show up between
    // two separators.
    EXPECT_NE(rows["data"].get<std::string>().find("|+|1,2,3|+|"), std::string::npos) << rows;

    // The credentials a serving instance holds can add no draw.
    const Ran byReader = runToEnd(
        dir, {"publish", "--database", pg.url(db, "draws_reader"), latestRealIssue(1), "4,5,6"});
    EXPECT_EQ(byReader.code, 1);
    EXPECT_NE(byReader.err.find("permission denied"), std::string::npos) << byReader.err;
    // SIGTERM must end the instance with status 0.
    EXPECT_EQ(reader.finish(SIGTERM), 0);
}

TEST(Postgres, ALockOnTheDrawsTableHoldsUpNoRequest) {
    auto& pg = PostgresServer::get();
    const std::string db = pg.newDatabase();
    testing::TempDir dir;
    // The database owner creates the schema for simulated draws, so the service below can start
    // with a one-second demo interval and draw on its own.
    testing::openStore(pg.url(db), DrawsKind::Simulated);
    Program service({"--listen", "127.0.0.1:0", "--database", pg.url(db), "--demo-interval", "1"},
                    dir.file("err"));
    const int port = testing::portOf(service.readLine(30));
    ASSERT_GT(port, 0) << testing::fileText(dir.file("err"));
    ASSERT_TRUE(testing::awaitNewestIssue(port, [](const std::string& shown) { return !shown.empty(); }));

    const std::unique_ptr<PGconn, decltype(&PQfinish)> locker(PQconnectdb(pg.url(db).c_str()),
                                                              &PQfinish);
    // ACCESS EXCLUSIVE blocks even plain reads of the table, and the lock lasts until this
    // connection's open transaction ends with the ROLLBACK below.
    const std::unique_ptr<PGresult, decltype(&PQclear)> locked(
        PQexec(locker.get(), "BEGIN; LOCK TABLE draws IN ACCESS EXCLUSIVE MODE"), &PQclear);
    ASSERT_EQ(PQresultStatus(locked.get()), PGRES_COMMAND_OK) << PQerrorMessage(locker.get());

    // Every kind of request is answered from the draws held, while the
    // service's own statements on the table give up.
    auto everyRequest = [&] {
        for (const char* funname : {"init", "newestdraw"}) {
            EXPECT_EQ(testing::serviceCall(port, funname, {}, 11)["errcode"], 0) << funname;
        }
        EXPECT_EQ(testing::serviceCall(port, "select_draw", {"", "50"}, 12)["errcode"], 0);
        EXPECT_NE(testing::newestIssue(port), "");
    };
    everyRequest();
    // The service's application name starts the log line, so this finds a statement of its own
    // being cancelled instead of waiting on the lock.
    EXPECT_TRUE(testing::awaitText(pg.dataLog(), "draw-service ERROR:  canceling statement due to"))
        << "the service's statements wait no longer than their time-out";
    // A second round after the cancellation shows the service keeps answering from the draws it
    // already holds.
    everyRequest();

    const std::string heldUp = testing::newestIssue(port);
    const std::unique_ptr<PGresult, decltype(&PQclear)> unlocked(PQexec(locker.get(), "ROLLBACK"),
                                                                 &PQclear);
    // Issue texts all have 11 digits, so string order matches issue order and a greater text means
    // a later draw.
    EXPECT_TRUE(testing::awaitNewestIssue(port, [&](const std::string& shown) { return shown > heldUp; }))
        << "draws go on once the lock is gone";
    EXPECT_EQ(service.finish(SIGTERM), 0);
}

}  // namespace
}  // namespace quorsa::drawservice
