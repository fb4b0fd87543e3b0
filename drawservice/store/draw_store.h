#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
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

// What a store holds, recorded once when it is set up: draws the service
// invents, or real ones that operators publish and import. Never both.
enum class DrawsKind { Simulated, Real };

struct StoreState {
    bool setUp = false;     // every table of this version is there
    bool hasDraws = false;  // the draws table exists and holds a draw
    std::optional<DrawsKind> kind;  // nullopt: not recorded (new, or made by an older version)
};

// How long the right to keep the schedule lasts after its last renewal: a
// holder that stops renewing (stopped, hung, cut off) loses it this long
// after, and another instance may take it.
inline constexpr std::chrono::milliseconds kLeaseTime{2500};

// This process in a lease row, for operators who look: host, process id and a
// random part that tells apart processes of one id on a machine and over time.
std::string leaseHolderName();

// "simulated" or "real", as a store records it.
const char* kindName(DrawsKind kind);
std::optional<DrawsKind> kindFromName(const std::string& name);

class DrawStore {
public:
    // "postgresql://…" or "postgres://…" opens that database (when this
    // build has PostgreSQL); anything else is an SQLite file (or ":memory:").
    // Creates nothing but an empty file: tables come from setUp.
    // nullptr and `error` on failure.
    static std::unique_ptr<DrawStore> open(const std::string& location, std::string& error);
    static bool isDatabaseUrl(const std::string& location);

    virtual ~DrawStore() = default;

    // Reads what the store is; needs no more than the right to read.
    virtual bool state(StoreState& out, std::string& error) = 0;
    // Creates what is missing and records `kind` unless a kind is recorded
    // already; `recorded` is the kind the store holds afterwards.
    virtual bool setUp(DrawsKind kind, DrawsKind& recorded, std::string& error) = 0;
    // Whether a serving instance may set the store up itself: a file it owns
    // yes; a shared database is set up by its own command, with its owner's rights.
    virtual bool setsUpWhenServing() const = 0;

    // The `count` newest draws, newest first (fewer when fewer are stored).
    virtual bool recent(int count, std::vector<StoredDraw>& out, std::string& error) = 0;
    // Adds the draws the schedule made whose issue is not stored yet, in one
    // transaction, only while this process holds the schedule: the lease is
    // checked inside that transaction, so a holder that lost it (to another
    // instance, while it stood still) writes nothing. `added` counts them.
    virtual bool addDrawn(const std::vector<StoredDraw>& draws, std::size_t& added,
                          std::string& error) = 0;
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

    // Takes or renews the lease on the schedule (kLeaseTime); true while this
    // process holds it. Call twice a second or so. One process at a time holds
    // it, whether the store is a shared database or a file.
    virtual bool holdLead(std::string& error) = 0;
    // Gives the lease up at once, so that another instance need not wait for
    // it to run out.
    virtual void releaseLead() = 0;
};

}  // namespace quorsa::drawservice
