#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Where the draws are kept: an SQLite file by default, or a PostgreSQL
// database that several instances of the service share. Every operation is
// one statement or one transaction; safe from any thread.
namespace quorsa::drawservice {

struct StoredDraw {
    std::string prefix;    // yyyymmdd
    std::string seq;       // 001 .. 082
    std::string drawTime;  // yyyy-MM-dd HH:mm:ss, Beijing time
    std::int64_t drawUnix = 0;
    std::string numbers;  // "2,3,5"
    std::int32_t seed = 0;

    std::string issue() const { return prefix + seq; }
    bool operator==(const StoredDraw&) const = default;
};

// Tells apart states of a store cheaply, for a cache of what it holds.
struct ChangeMark {
    enum class Scope {
        None,       // nothing known: read again
        OwnWrites,  // `value` changes with this process's writes only
        AllWrites,  // `value` changes with every write, whoever made it
    };
    Scope scope = Scope::None;
    std::uint64_t value = 0;
};

// What became of one draw handed to addChecked.
struct CheckedAdd {
    enum class Outcome { Added, AlreadyStored, Conflict };
    Outcome outcome = Outcome::Added;
    StoredDraw stored;  // the draw the store holds for the issue (AlreadyStored, Conflict)
};

// The same draw: a stored draw keeps its seed.
inline bool sameDraw(const StoredDraw& a, const StoredDraw& b) {
    return a.issue() == b.issue() && a.drawUnix == b.drawUnix && a.numbers == b.numbers;
}

class DrawStore {
public:
    // "postgresql://…" or "postgres://…" opens that database (when this
    // build has PostgreSQL); anything else is an SQLite file (or ":memory:").
    // nullptr and `error` on failure.
    static std::unique_ptr<DrawStore> open(const std::string& location, std::string& error);
    static bool isDatabaseUrl(const std::string& location);

    virtual ~DrawStore() = default;

    // The `count` newest draws, newest first (fewer when fewer are stored).
    virtual bool recent(int count, std::vector<StoredDraw>& out, std::string& error) = 0;
    // Adds the draws whose issue is not stored yet; one transaction.
    virtual bool addNew(const std::vector<StoredDraw>& draws, std::string& error) = 0;
    // Adds the draws whose issue is not stored yet and says, for each, whether
    // it was added, is stored already, or conflicts with the stored draw of
    // its issue (which stays). One transaction: on failure nothing is added.
    virtual bool addChecked(const std::vector<StoredDraw>& draws, std::vector<CheckedAdd>& results,
                            std::string& error) = 0;
    // -1 on failure.
    virtual std::int64_t count() = 0;

    // Taken before a read, a mark equal to the one taken before an earlier
    // read (within its scope) means the draws have not changed in between.
    virtual ChangeMark changeMark() { return {}; }

    // Takes or keeps the right to keep the schedule; true while this process
    // has it. Called about once a second. Only one process at a time has it
    // in a shared database; a file has one service.
    virtual bool holdLead(std::string& error) {
        (void)error;
        return true;
    }
};

}  // namespace quorsa::drawservice
