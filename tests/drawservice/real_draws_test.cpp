// Real draws are never mixed with invented ones: a store records which it
// holds, a start that is refused writes nothing, and what operators hand in
// (a CSV, an issue, an address) is checked before the store is touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <fstream>

#include "drawservice/commands/command_line.h"
#include "drawservice/schedule/draw_schedule.h"
#include "support.h"

namespace quorsa::drawservice {
namespace {

using testing::Program;

struct Ran {
    int code;
    std::string out;
    std::string err;
};

Ran runToEnd(const testing::TempDir& dir, const std::vector<std::string>& args) {
    Program program(args, dir.file("run-err"));
    Ran ran;
    ran.out = program.readLine();
    ran.code = program.finish();
    ran.err = testing::fileText(dir.file("run-err"));
    return ran;
}

std::string latestRealIssue() {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return issueFromLinear(DrawSchedule::real().slotAt(now)).text();
}

// What a file holds, read without changing it.
StoreState stateOf(const std::string& file) {
    std::string error;
    auto store = DrawStore::open(file, error);
    StoreState state;
    EXPECT_TRUE(store && store->state(state, error)) << error;
    return state;
}

TEST(RealDraws, AStartOrCommandThatIsRefusedWritesNothing) {
    testing::TempDir dir;
    const std::string real = dir.file("real.db");
    const std::string simulated = dir.file("simulated.db");
    Program running({"--listen", "127.0.0.1:0", "--data", real, "--no-simulate"}, dir.file("err"));
    const int port = testing::portOf(running.readLine());
    ASSERT_GT(port, 0);
    testing::openStore(simulated, DrawsKind::Simulated);
    std::ofstream(dir.file("draws.csv")) << latestRealIssue() << ",,123\n";

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"a second instance started by mistake on the busy port",
         {"--listen", "127.0.0.1:" + std::to_string(port), "--data", real},
         "draw-service: cannot listen on 127.0.0.1:" + std::to_string(port) + "\n"},
        {"a simulating instance on a store of real draws",
         {"--listen", "127.0.0.1:0", "--data", real},
         "draw-service: " + real + " holds real draws: serve them with --no-simulate; simulated "
                                   "draws need a store of their own\n"},
        {"a --no-simulate instance on a store of simulated draws",
         {"--listen", "127.0.0.1:0", "--data", simulated, "--no-simulate"},
         "draw-service: " + simulated + " holds simulated draws: a --no-simulate instance serves "
                                        "real draws only; give it a store of its own\n"},
        {"publish into a store of simulated draws",
         {"publish", "--data", simulated, latestRealIssue(), "1,2,3"},
         "draw-service: publish refused: " + simulated +
             " holds simulated draws, which the service invents: real draws are not mixed with "
             "them; add them to a store made for real draws (--no-simulate)\n"},
        {"import into a store of simulated draws",
         {"import", "--data", simulated, dir.file("draws.csv")},
         "draw-service: nothing imported: " + simulated +
             " holds simulated draws, which the service invents: real draws are not mixed with "
             "them; add them to a store made for real draws (--no-simulate)\n"},
        {"init-db for the other kind", {"init-db", "--data", simulated, "--no-simulate"},
         "draw-service: init-db: " + simulated + " holds simulated draws already; it stays so\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran ran = runToEnd(dir, c.args);
        EXPECT_EQ(ran.code, 1);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, c.message);
        for (const auto& [file, kind] : {std::pair{real, DrawsKind::Real},
                                         std::pair{simulated, DrawsKind::Simulated}}) {
            const StoreState state = stateOf(file);
            EXPECT_FALSE(state.hasDraws) << file << ": no draw invented or mixed in";
            EXPECT_EQ(state.kind, kind) << file;
        }
    }
    EXPECT_EQ(running.finish(SIGTERM), 0);
}

// A file an older version made records no kind: a service that runs on it
// records its own; a command adding real draws asks for init-db first.
TEST(RealDraws, AFileOfAnOlderVersionIsRecordedByWhatRanOnIt) {
    testing::TempDir dir;
    auto olderFile = [&](const std::string& name) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(dir.file(name).c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                               "CREATE TABLE draws (issue TEXT PRIMARY KEY, prefix TEXT NOT NULL,"
                               " seq TEXT NOT NULL, draw_time TEXT NOT NULL, draw_unix INTEGER NOT"
                               " NULL, numbers TEXT NOT NULL, seed INTEGER NOT NULL);"
                               "INSERT INTO draws VALUES ('20240101001', '20240101', '001',"
                               " '2024-01-01 08:40:00', 1704069600, '2,3,5', 7);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        return dir.file(name);
    };
    const std::string served = olderFile("served.db");
    Program service({"--listen", "127.0.0.1:0", "--data", served, "--no-simulate"}, dir.file("err"));
    ASSERT_GT(testing::portOf(service.readLine()), 0);
    EXPECT_EQ(service.finish(SIGTERM), 0);
    EXPECT_NE(testing::fileText(dir.file("err")).find(served + " now records that it holds real draws"),
              std::string::npos);
    EXPECT_EQ(stateOf(served).kind, DrawsKind::Real);

    const std::string added = olderFile("added.db");
    const Ran refused = runToEnd(dir, {"publish", "--data", added, latestRealIssue(), "1,2,3"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("holds draws of an unrecorded kind"), std::string::npos)
        << refused.err;
    const Ran init = runToEnd(dir, {"init-db", "--data", added, "--no-simulate"});
    EXPECT_EQ(init.code, 0) << init.err;
    EXPECT_EQ(init.out, added + " is set up for real draws\n");
    const Ran published = runToEnd(dir, {"publish", "--data", added, latestRealIssue(), "1,2,3"});
    EXPECT_EQ(published.code, 0) << published.err;
}

TEST(RealDraws, ImportOfWhatIsNoRegularFileFailsAndTouchesNoStore) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "folder");
    const std::string cases[] = {dir.file("folder"), dir.file("missing.csv"), "/dev/null"};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        const Ran ran = runToEnd(dir, {"import", "--data", dir.file("fresh.db"), path});
        EXPECT_EQ(ran.code, 1);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err.rfind("draw-service: nothing imported: cannot read " + path, 0), 0u)
            << ran.err;
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("fresh.db")));
    }
}

TEST(RealDraws, ThePublicUrlOnTheCommandLine) {
    struct Case {
        std::string url;
        std::string base;  // "": refused
    };
    const Case cases[] = {
        {"http://203.0.113.7:8080", "http://203.0.113.7:8080"},
        {"https://draws.example.com/", "https://draws.example.com"},
        {"https://draws.example.com/jsk3//", "https://draws.example.com/jsk3"},
        {"http://[2001:db8::7]:8080/x", "http://[2001:db8::7]:8080/x"},
        {"ftp://draws.example.com", ""},
        {"draws.example.com", ""},
        {"https://", ""},
        {"https:///path", ""},
        {"https://draws.example.com/?x=1", ""},
        {"https://draws.example.com/#top", ""},
        {"https://user@draws.example.com", ""},
        {"https://draws.example.com/\"><script>", ""},
        {"https://draws.example.com/a b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CommandLine line;
        std::string error;
        const bool ok = parseCommandLine({"--public-url", c.url}, line, error);
        EXPECT_EQ(ok, !c.base.empty()) << error;
        if (ok) {
            EXPECT_EQ(line.publicUrl, c.base);
        }
    }
}

}  // namespace
}  // namespace quorsa::drawservice
