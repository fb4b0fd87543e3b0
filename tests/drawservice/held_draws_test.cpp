/*
 * Tests how HeldDraws keeps a snapshot of the newest draws read from a DrawStore. It covers when a
 * refresh goes back to the store, judged by the store's ChangeMark scope and value and by the age
 * of the last read. It also checks that the held list is capped and its newest never goes
 * backwards, that a failed read keeps what is held, and that a SQLite file's mark moves for writes
 * from any connection. ScriptedStore's draws, mark, fail flag and read counter let each test set
 * what the store returns and count how often it is read.
 */
#include <gtest/gtest.h>

#include "drawservice/store/held_draws.h"
#include "support.h"

namespace quorsa::drawservice {
namespace {

using namespace std::chrono_literals;
using testing::drawAt;
using testing::ScriptedStore;

// Issue of the first held draw, which these tests treat as the newest. It is "" both before any
// read and after a read of an empty store, so a test that must tell these apart checks snapshot()
// directly.
std::string newestOf(const HeldDraws& held) {
    const auto snapshot = held.snapshot();
    return snapshot && !snapshot->draws.empty() ? snapshot->draws.front().issue() : "";
}

// Fails the test with the store's error text when the refresh reports failure; nothing is
// returned, so tests that expect a failure call held.refresh themselves.
void refresh(HeldDraws& held, DrawStore& store) {
    std::string error;
    EXPECT_TRUE(held.refresh(store, error)) << error;
}

TEST(HeldDraws, ReadsAgainOnlyWhenTheMarkMovesOrTheSharedReadIsOld) {
    using Scope = ChangeMark::Scope;
    struct Case {
        const char* what;
        Scope scope;
        std::chrono::milliseconds maxAge;
        bool moveMark;
        int wantReads;  // after three refreshes, the draw changed before the third
        const char* wantIssue;
    };
    // Worked through the rows: with an exact mark left at 5, only the first refresh reads (1),
    // even at age 0, and moving it to 6 adds one read (2). An own-writes mark is also read again
    // once the age passes, so at age 0 every refresh reads (3). Without a mark every refresh reads
    // too.
    const Case cases[] = {
        {"exact mark, unmoved", Scope::AllWrites, 0ms, false, 1, "20261211001"},
        {"exact mark, moved", Scope::AllWrites, 1h, true, 2, "20261211002"},
        {"own writes only, within the age", Scope::OwnWrites, 1h, false, 1, "20261211001"},
        {"own writes only, too old", Scope::OwnWrites, 0ms, false, 3, "20261211002"},
        {"own writes only, moved", Scope::OwnWrites, 1h, true, 2, "20261211002"},
        {"no mark", Scope::None, 1h, false, 3, "20261211002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedStore store;
        store.draws = {drawAt("001", 1000)};
        store.mark = {c.scope, 5};
        int described = 0;
        // The describer counts its calls. 1000 is the capacity (the second test passes 2 and keeps
        // that many), and the last argument is the age limit.
        HeldDraws held(
            [&](const StoredDraw& draw) {
                ++described;
                return "text of " + draw.issue();
            },
            1000, c.maxAge);
        refresh(held, store);
        EXPECT_EQ(newestOf(held), "20261211001");
        refresh(held, store);
        // The newer draw goes in front only after the second refresh, so only the third refresh
        // can show it, and only if that refresh reads.
        store.draws.insert(store.draws.begin(), drawAt("002", 1600));
        if (c.moveMark) {
            store.mark.value = 6;
        }
        refresh(held, store);
        EXPECT_EQ(newestOf(held), c.wantIssue);
        EXPECT_EQ(store.reads, c.wantReads);
        EXPECT_EQ(held.snapshot()->newestText, std::string("text of ") + c.wantIssue);
        // The newest text comes from the describer, which runs at most once per store read, not
        // once per refresh.
        EXPECT_LE(described, store.reads);
    }
}

TEST(HeldDraws, HoldsTheNewestUpToItsCapacityAndNeverAnOlderNewest) {
    ScriptedStore store;  // no mark: every refresh reads
    // With capacity 2, the three draws below are cut to the two newest, 003 and 002.
    HeldDraws held([](const StoredDraw& draw) { return draw.issue(); }, 2);
    EXPECT_EQ(held.snapshot(), nullptr) << "nothing read yet";
    refresh(held, store);
    ASSERT_NE(held.snapshot(), nullptr);
    EXPECT_TRUE(held.snapshot()->draws.empty()) << "read: the store holds nothing";
    store.draws = {drawAt("003", 2200), drawAt("002", 1600), drawAt("001", 1000)};
    refresh(held, store);
    ASSERT_EQ(held.snapshot()->draws.size(), 2u);
    EXPECT_EQ(held.snapshot()->draws[1].issue(), "20261211002");
    // A newest older than the one held is ignored, and so is an empty read: the held 003 stays
    // until 004 arrives.
    store.draws = {drawAt("002", 1600)};  // e.g. a lagging database
    refresh(held, store);
    EXPECT_EQ(newestOf(held), "20261211003");
    store.draws.clear();
    refresh(held, store);
    EXPECT_EQ(newestOf(held), "20261211003");
    store.draws = {drawAt("004", 2800)};
    refresh(held, store);
    EXPECT_EQ(newestOf(held), "20261211004");
}

TEST(HeldDraws, AFailedReadIsReportedKeepsWhatIsHeldAndIsTriedAgain) {
    ScriptedStore store;
    store.mark = {ChangeMark::Scope::AllWrites, 1};
    store.draws = {drawAt("001", 1000)};
    HeldDraws held([](const StoredDraw& draw) { return draw.issue(); }, 1000);
    store.fail = true;
    std::string error;
    EXPECT_FALSE(held.refresh(store, error));
    EXPECT_EQ(error, "store down");
    // A failed first read leaves no snapshot at all, so an outage does not look like a store with
    // no draws.
    EXPECT_EQ(held.snapshot(), nullptr) << "a failed read is not taken as an empty store";
    store.fail = false;
    refresh(held, store);
    EXPECT_EQ(newestOf(held), "20261211001") << "read again";

    store.fail = true;
    // The mark moves while reads fail. The next good refresh must still read, because the failed
    // attempt did not take mark 2 as seen.
    store.mark.value = 2;
    EXPECT_FALSE(held.refresh(store, error));
    EXPECT_EQ(newestOf(held), "20261211001") << "what is held stays";
    store.fail = false;
    store.draws.insert(store.draws.begin(), drawAt("002", 1600));
    refresh(held, store);
    EXPECT_EQ(newestOf(held), "20261211002") << "the mark that failed is read again";
}

// The file's mark moves with writes through this connection and through
// another one (the import and publish commands are processes of their own).
TEST(HeldDraws, SqliteMarkMovesWithEveryWriter) {
    testing::TempDir dir;
    std::string error;
    auto service = testing::openStore(dir.file("d.db"), DrawsKind::Real);
    // Two connections to one file: one for this service, the other for a separate writing process.
    auto other = testing::openStore(dir.file("d.db"), DrawsKind::Real);
    const ChangeMark first = service->changeMark();
    EXPECT_EQ(first.scope, ChangeMark::Scope::AllWrites);
    EXPECT_EQ(service->changeMark().value, first.value) << "no write, no move";

    std::vector<CheckedAdd> results;
    ASSERT_TRUE(other->addChecked({drawAt("001", 1000)}, results, error)) << error;
    const ChangeMark afterOther = service->changeMark();
    // A write through the other connection alone moves the mark this connection sees.
    EXPECT_NE(afterOther.value, first.value);
    ASSERT_TRUE(service->addChecked({drawAt("002", 1600)}, results, error)) << error;
    EXPECT_NE(service->changeMark().value, afterOther.value);

    HeldDraws held([](const StoredDraw& draw) { return draw.issue(); }, 1000);
    refresh(held, *service);
    EXPECT_EQ(newestOf(held), "20261211002");
    // Nothing forces this refresh to read: it has to notice the other connection's write through
    // the mark.
    ASSERT_TRUE(other->addChecked({drawAt("003", 2200)}, results, error)) << error;
    refresh(held, *service);
    EXPECT_EQ(newestOf(held), "20261211003") << "another connection's draw is seen at once";
}

}  // namespace
}  // namespace quorsa::drawservice
