/*
 * Tests NewestDrawCache, which keeps the store's newest draw together with a text made by a
 * describe callback. It reads the store again only when the store's change mark says it should.
 * ScriptedStore stands in for a DrawStore: the test sets its newest draw, its change mark and its
 * failure flag, and it counts every recent() call. The cases cover when a re-read happens for each
 * mark scope and max age, that the cache never goes back to an older draw, that a failed read is
 * not remembered, and a real SQLite mark shared by two connections.
 */
#include <gtest/gtest.h>

#include "drawservice/store/newest_draw_cache.h"
#include "support.h"

namespace quorsa::drawservice {
namespace {

using namespace std::chrono_literals;

// The prefix is fixed, so issue() reads like "20261211" + "001". All draws share the same time
// text, and only seq and drawUnix tell them apart.
StoredDraw drawAt(const std::string& seq, std::int64_t unix) {
    StoredDraw draw;
    draw.prefix = "20261211";
    draw.seq = seq;
    draw.drawTime = "2026-12-11 08:40:00";
    draw.drawUnix = unix;
    draw.numbers = "2,3,5";
    draw.seed = 7;
    return draw;
}

// A store whose newest draw and change mark the test sets, counting reads.
class ScriptedStore final : public DrawStore {
public:
    // A read is counted even when it fails. This fake returns at most one draw, whatever count
    // asks for above zero.
    bool recent(int count, std::vector<StoredDraw>& out, std::string& error) override {
        ++reads;
        if (fail) {
            error = "store down";
            return false;
        }
        out.clear();
        if (newest && count > 0) {
            out.push_back(*newest);
        }
        return true;
    }
    // Both write paths refuse; these tests only read through the cache.
    bool addNew(const std::vector<StoredDraw>&, std::string&) override { return false; }
    bool addChecked(const std::vector<StoredDraw>&, std::vector<CheckedAdd>&,
                    std::string&) override {
        return false;
    }
    std::int64_t count() override { return newest ? 1 : 0; }
    ChangeMark changeMark() override { return mark; }

    // An empty `newest` makes the store look empty, and `mark` is returned exactly as the test
    // sets it.
    std::optional<StoredDraw> newest;
    ChangeMark mark;
    bool fail = false;
    int reads = 0;
};

// Fails the test on an error, and yields "" when the cache hands out no draw.
std::string issueOf(NewestDrawCache& cache) {
    std::shared_ptr<const NewestDraw> newest;
    std::string error;
    EXPECT_TRUE(cache.newest(newest, error)) << error;
    return newest ? newest->draw.issue() : "";
}

TEST(NewestDrawCache, ReadsAgainOnlyWhenTheMarkMovesOrTheSharedReadIsOld) {
    using Scope = ChangeMark::Scope;
    struct Case {
        const char* what;
        Scope scope;
        std::chrono::milliseconds maxAge;
        bool moveMark;
        int wantReads;  // after three lookups, the draw changed before the third
        const char* wantIssue;
    };
    // For example, "exact mark, unmoved" reads once even with a 0ms age, because an all-writes
    // mark that stays still is trusted. "own writes only, within the age" still shows 001 after
    // the draw changed. "no mark" reads on all three lookups.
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
        store.newest = drawAt("001", 1000);
        store.mark = {c.scope, 5};
        int described = 0;
        NewestDrawCache cache(
            store,
            [&](const StoredDraw& draw) {
                ++described;
                return "text of " + draw.issue();
            },
            c.maxAge);
        EXPECT_EQ(issueOf(cache), "20261211001");
        EXPECT_EQ(issueOf(cache), "20261211001");
        store.newest = drawAt("002", 1600);
        if (c.moveMark) {
            store.mark.value = 6;
        }
        EXPECT_EQ(issueOf(cache), c.wantIssue);
        EXPECT_EQ(store.reads, c.wantReads);
        std::shared_ptr<const NewestDraw> newest;
        std::string error;
        ASSERT_TRUE(cache.newest(newest, error));
        EXPECT_EQ(newest->text, std::string("text of ") + c.wantIssue);
        // Cached texts are reused, so texts are never made more often than reads.
        EXPECT_LE(described, store.reads);
    }
}

// Every lookup reads (5 reads in all), but an older draw (001) or an empty answer does not
// displace 002. Only a newer draw, 003, does.
TEST(NewestDrawCache, NeverHandsOutADrawOlderThanOneItHandedOut) {
    ScriptedStore store;  // no mark: every lookup reads
    NewestDrawCache cache(store, [](const StoredDraw& draw) { return draw.issue(); });
    EXPECT_EQ(issueOf(cache), "") << "nothing stored yet";
    store.newest = drawAt("002", 1600);
    EXPECT_EQ(issueOf(cache), "20261211002");
    store.newest = drawAt("001", 1000);  // e.g. a lagging database
    EXPECT_EQ(issueOf(cache), "20261211002");
    store.newest.reset();
    EXPECT_EQ(issueOf(cache), "20261211002");
    store.newest = drawAt("003", 2200);
    EXPECT_EQ(issueOf(cache), "20261211003");
    EXPECT_EQ(store.reads, 5);
}

TEST(NewestDrawCache, AFailedReadIsReportedAndNotRemembered) {
    ScriptedStore store;
    store.mark = {ChangeMark::Scope::AllWrites, 1};
    store.newest = drawAt("001", 1000);
    store.fail = true;
    NewestDrawCache cache(store, [](const StoredDraw& draw) { return draw.issue(); });
    std::shared_ptr<const NewestDraw> newest;
    std::string error;
    EXPECT_FALSE(cache.newest(newest, error));
    EXPECT_EQ(error, "store down");
    store.fail = false;
    // The failed read left nothing cached, so this lookup reads again and finds the draw.
    EXPECT_EQ(issueOf(cache), "20261211001") << "read again, not taken as empty";
}

// The file's mark moves with writes through this connection and through
// another one (the import and publish commands are processes of their own).
TEST(NewestDrawCache, SqliteMarkMovesWithEveryWriter) {
    testing::TempDir dir;
    std::string error;
    auto service = DrawStore::open(dir.file("d.db"), error);
    ASSERT_TRUE(service) << error;
    auto other = DrawStore::open(dir.file("d.db"), error);
    ASSERT_TRUE(other) << error;
    const ChangeMark first = service->changeMark();
    EXPECT_EQ(first.scope, ChangeMark::Scope::AllWrites);
    // Reading the mark twice with no write in between must give the same value.
    EXPECT_EQ(service->changeMark().value, first.value) << "no write, no move";

    ASSERT_TRUE(other->addNew({drawAt("001", 1000)}, error)) << error;
    const ChangeMark afterOther = service->changeMark();
    EXPECT_NE(afterOther.value, first.value);
    ASSERT_TRUE(service->addNew({drawAt("002", 1600)}, error)) << error;
    EXPECT_NE(service->changeMark().value, afterOther.value);

    // The default max age applies here, so it is the mark's move that makes the cache see the
    // other connection's write.
    NewestDrawCache cache(*service, [](const StoredDraw& draw) { return draw.issue(); });
    EXPECT_EQ(issueOf(cache), "20261211002");
    ASSERT_TRUE(other->addNew({drawAt("003", 2200)}, error)) << error;
    EXPECT_EQ(issueOf(cache), "20261211003") << "another connection's draw is seen at once";
}

}  // namespace
}  // namespace quorsa::drawservice
