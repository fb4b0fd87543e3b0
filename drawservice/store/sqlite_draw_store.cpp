/*
 * Keeps the draws in one SQLite file that several processes may open at once, with each public
 * method taking m_mutex so that one connection serves one thread at a time. open() switches the
 * file to WAL, retrying while another opener holds it, and prepares only the data_version query;
 * the draw statements are prepared lazily by prepared(), which fails until setUp() has created the
 * tables. All writes run in BEGIN IMMEDIATE transactions, so the write lock is held from the first
 * statement. addDrawn() is fenced: inside its transaction it re-reads the single lease row that
 * holdLead() takes or renews. changeMark() combines other connections' commits with this
 * connection's own write count.
 */
#include "drawservice/store/sqlite_draw_store.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace quorsa::drawservice {
namespace {

// The CHECK on id keeps schedule_lease to a single row, and INSERT OR IGNORE seeds it only once.
// Its expires_ms of 0 never passes leaseValid, so the first holdLead() finds the lease free and
// moves the epoch from 0 to 1.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS draws (
    issue     TEXT PRIMARY KEY,
    prefix    TEXT NOT NULL,
    seq       TEXT NOT NULL,
    draw_time TEXT NOT NULL,
    draw_unix INTEGER NOT NULL,
    numbers   TEXT NOT NULL,
    seed      INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS draws_newest ON draws (draw_unix DESC, issue DESC);
CREATE TABLE IF NOT EXISTS store_info (
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS schedule_lease (
    id         INTEGER PRIMARY KEY CHECK (id = 1),
    holder     TEXT NOT NULL,
    epoch      INTEGER NOT NULL,
    expires_ms INTEGER NOT NULL
);
INSERT OR IGNORE INTO schedule_lease (id, holder, epoch, expires_ms) VALUES (1, '', 0, 0);
)sql";

// The order here fixes the column indices 0 to 5 in rowDraw() and the parameters ?2 to ?7 in the
// insert, where ?1 is the issue. The issue column itself is never selected.
constexpr const char* kColumns = "prefix, seq, draw_time, draw_unix, numbers, seed";

// A statement waits this long for another connection's lock, no longer.
constexpr int kBusyMillis = 1000;
// Opening and setting up a fresh file, which another process may be doing at
// the same moment, is tried again for this long.
constexpr auto kSetUpRetry = std::chrono::seconds(5);

// This is the wall clock rather than a steady one, because expires_ms is compared by every process
// that shares the file.
std::int64_t wallMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A lease is valid until it expires, and never further ahead than one lease
// time: a clock set back must not make a dead holder's lease last.
bool leaseValid(std::int64_t expiresMs, std::int64_t nowMs) {
    // The upper bound rejects an expiry more than one lease time past now. For example, if the
    // clock is moved back an hour, a stored expiry is then about an hour ahead, fails this test,
    // and the lease counts as free.
    return expiresMs > nowMs && expiresMs <= nowMs + kLeaseTime.count();
}

// A NULL column becomes an empty string. The length comes from sqlite3_column_bytes, read after
// the text pointer, so bytes after an embedded NUL are kept.
std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    if (text == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// Column indices follow kColumns. The seed is read as a 32-bit int.
StoredDraw rowDraw(sqlite3_stmt* statement) {
    StoredDraw draw;
    draw.prefix = columnText(statement, 0);
    draw.seq = columnText(statement, 1);
    draw.drawTime = columnText(statement, 2);
    draw.drawUnix = sqlite3_column_int64(statement, 3);
    draw.numbers = columnText(statement, 4);
    draw.seed = sqlite3_column_int(statement, 5);
    return draw;
}

void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the step.
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

// Counts a write when it has ended, committed or not: a mark taken after
// that tells the write from what was there before.
struct CountWrite {
    std::uint64_t& writes;
    // This runs on every return after construction, including a failed BEGIN.
    ~CountWrite() { ++writes; }
};

// Resets a statement on every way out of a scope.
struct ResetOnExit {
    sqlite3_stmt* statement;
    // Clearing the bindings keeps values from one call from leaking into the next use of a cached
    // statement.
    ~ResetOnExit() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

bool isBusy(int rc) {
    // Extended codes such as SQLITE_BUSY_SNAPSHOT keep the primary code in their low byte.
    const int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace

void SqliteDrawStore::DbDeleter::operator()(sqlite3* db) const {
    // sqlite3_close refuses to close while statements are unfinalized, which is why the destructor
    // resets them first.
    sqlite3_close(db);
}
void SqliteDrawStore::StatementDeleter::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

std::unique_ptr<SqliteDrawStore> SqliteDrawStore::open(const std::string& path,
                                                       std::string& error) {
    // Key is private, so a store can only be made here and is always set up by this function.
    auto store = std::make_unique<SqliteDrawStore>(Key{});
    store->m_path = path;
    store->m_holder = leaseHolderName();
    sqlite3* db = nullptr;
    // With NOMUTEX, SQLite does not serialise this connection itself; m_mutex does that in each
    // public method.
    const int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is owned even on failure, since sqlite3_open_v2 can return one together with an
    // error.
    store->m_db.reset(db);
    if (rc != SQLITE_OK) {
        // db is null only when SQLite could not allocate a handle, so the message then comes from
        // the code alone.
        error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        return nullptr;
    }
    // Another process (import, publish, a second service) may hold the write
    // lock briefly; nothing here waits longer than this for it.
    sqlite3_busy_timeout(db, kBusyMillis);
    // Switching a fresh file to WAL needs it to itself: a process opening it
    // at the same moment is told it is busy at once, whatever the timeout.
    const auto giveUp = std::chrono::steady_clock::now() + kSetUpRetry;
    // The pause doubles from 5 ms to a cap of 100 ms (5, 10, 20, 40, 80, 100, 100, ...) until
    // kSetUpRetry has passed.
    for (auto pause = std::chrono::milliseconds(5);;
         pause = std::min(pause * 2, std::chrono::milliseconds(100))) {
        char* message = nullptr;
        const int wal = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &message);
        // The text is copied before sqlite3_free releases the message.
        const std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        if (wal == SQLITE_OK) {
            break;
        }
        // Only a busy or locked result is retried; any other error fails at once.
        if (!isBusy(wal) || std::chrono::steady_clock::now() > giveUp) {
            error = path + ": " + text;
            return nullptr;
        }
        std::this_thread::sleep_for(pause);
    }
    // The data_version statement is prepared here, not in prepared(), so changeMark() works even
    // before the tables exist.
    if (!store->exec("PRAGMA synchronous=NORMAL", error) ||
        !store->prepare("PRAGMA data_version", store->m_dataVersion, error)) {
        error = path + ": " + error;
        return nullptr;
    }
    return store;
}

SqliteDrawStore::~SqliteDrawStore() {
    // Statements go before the connection.
    m_recent.reset();
    m_insertNew.reset();
    m_byIssue.reset();
    m_count.reset();
    m_dataVersion.reset();
}

std::string SqliteDrawStore::lastError() const {
    return sqlite3_errmsg(m_db.get());
}

bool SqliteDrawStore::exec(const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(m_db.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
        error = message ? message : lastError();
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool SqliteDrawStore::prepare(const std::string& sql, Statement& out, std::string& error) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        error = lastError();
        return false;
    }
    out.reset(statement);
    return true;
}

// m_prepared is set only when all four statements succeed. After a failure the next call prepares
// them all again, replacing any that did succeed.
bool SqliteDrawStore::prepared(std::string& error) {
    if (m_prepared) {
        return true;
    }
    const std::string columns = kColumns;
    // LIMIT ?1 takes count, so in SQLite a negative count returns every row. Rows come newest
    // first, with issue breaking ties on draw_unix.
    if (!prepare("SELECT " + columns + " FROM draws ORDER BY draw_unix DESC, issue DESC LIMIT ?1",
                 m_recent, error) ||
        !prepare("INSERT OR IGNORE INTO draws (issue, " + columns +
                     ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                 m_insertNew, error) ||
        !prepare("SELECT " + columns + " FROM draws WHERE issue = ?1", m_byIssue, error) ||
        !prepare("SELECT COUNT(*) FROM draws", m_count, error)) {
        error = m_path + " is not set up: " + error;
        return false;
    }
    m_prepared = true;
    return true;
}

// This works on a file without the tables, because it prepares its own statements and never calls
// prepared().
bool SqliteDrawStore::state(StoreState& out, std::string& error) {
    std::lock_guard lock(m_mutex);
    Statement tables;
    if (!prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                 "('draws', 'store_info', 'schedule_lease')",
                 tables, error)) {
        return false;
    }
    bool draws = false;
    bool info = false;
    int found = 0;
    int rc = SQLITE_OK;
    // found counts the matching tables. Only all three together mark the store as set up.
    while ((rc = sqlite3_step(tables.get())) == SQLITE_ROW) {
        const std::string name = columnText(tables.get(), 0);
        draws = draws || name == "draws";
        info = info || name == "store_info";
        ++found;
    }
    if (rc != SQLITE_DONE) {
        error = lastError();
        return false;
    }
    StoreState result;
    result.setUp = found == 3;
    // The same Statement is reused: the second prepare() finalizes the first query when it
    // replaces it.
    Statement query;
    if (draws) {
        if (!prepare("SELECT EXISTS (SELECT 1 FROM draws)", query, error) ||
            sqlite3_step(query.get()) != SQLITE_ROW) {
            // When prepare() succeeded but the step failed, error is still untouched, so SQLite's
            // message is used instead.
            error = error.empty() ? lastError() : error;
            return false;
        }
        result.hasDraws = sqlite3_column_int(query.get(), 0) != 0;
    }
    if (info) {
        if (!prepare("SELECT value FROM store_info WHERE key = 'draws'", query, error)) {
            return false;
        }
        rc = sqlite3_step(query.get());
        // No 'draws' row (SQLITE_DONE) leaves result.kind as it was default-built, which is not an
        // error.
        if (rc == SQLITE_ROW) {
            const std::string name = columnText(query.get(), 0);
            result.kind = kindFromName(name);
            if (!result.kind) {
                error = m_path + " records draws of an unknown kind \"" + name + "\"";
                return false;
            }
        } else if (rc != SQLITE_DONE) {
            error = lastError();
            return false;
        }
    }
    out = result;
    return true;
}

bool SqliteDrawStore::setUp(DrawsKind kind, DrawsKind& recorded, std::string& error) {
    std::lock_guard lock(m_mutex);
    // Attempts are 20 ms apart for up to kSetUpRetry. Errors other than busy or locked end the
    // loop at once.
    const auto giveUp = std::chrono::steady_clock::now() + kSetUpRetry;
    for (;;) {
        std::string name;
        std::string why;
        const int rc = setUpOnce(kind, name, why);
        if (rc == SQLITE_OK) {
            // recorded is whatever the file holds, which may differ from kind when another process
            // set the file up first, since the insert ignores an existing row.
            if (const auto found = kindFromName(name)) {
                recorded = *found;
                return true;
            }
            error = m_path + " records draws of an unknown kind \"" + name + "\"";
            return false;
        }
        // Two processes setting up a fresh file at once: the later one waits its turn.
        if (!isBusy(rc) || std::chrono::steady_clock::now() > giveUp) {
            error = "cannot set up " + m_path + ": " + why;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int SqliteDrawStore::setUpOnce(DrawsKind kind, std::string& recordedName, std::string& error) {
    // The extended code is read before ROLLBACK can overwrite it. SQLITE_OK maps to SQLITE_ERROR
    // so that setUp() never mistakes a failure for success.
    auto failed = [&] {
        const int rc = sqlite3_extended_errcode(m_db.get());
        error = lastError();
        std::string ignored;
        exec("ROLLBACK", ignored);
        return rc == SQLITE_OK ? SQLITE_ERROR : rc;
    };
    // BEGIN IMMEDIATE takes the write lock before the schema runs, so two processes setting up at
    // once serialise. The later one sees the tables and the earlier kind.
    if (sqlite3_exec(m_db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(m_db.get(), kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return failed();
    }
    {
        Statement insert;
        std::string ignored;
        if (!prepare("INSERT OR IGNORE INTO store_info (key, value) VALUES ('draws', ?1)", insert,
                     ignored)) {
            return failed();
        }
        bindText(insert.get(), 1, kindName(kind));
        if (sqlite3_step(insert.get()) != SQLITE_DONE) {
            return failed();
        }
        Statement read;
        if (!prepare("SELECT value FROM store_info WHERE key = 'draws'", read, ignored) ||
            sqlite3_step(read.get()) != SQLITE_ROW) {
            return failed();
        }
        recordedName = columnText(read.get(), 0);
    }
    if (sqlite3_exec(m_db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return failed();
    }
    return SQLITE_OK;
}

bool SqliteDrawStore::recent(int count, std::vector<StoredDraw>& out, std::string& error) {
    std::lock_guard lock(m_mutex);
    if (!prepared(error)) {
        return false;
    }
    sqlite3_stmt* statement = m_recent.get();
    ResetOnExit reset{statement};
    sqlite3_bind_int(statement, 1, count);
    std::vector<StoredDraw> rows;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        rows.push_back(rowDraw(statement));
    }
    if (rc != SQLITE_DONE) {
        error = lastError();
        return false;
    }
    // out is replaced only when every row was read.
    out = std::move(rows);
    return true;
}

// The caller must hold m_mutex, have an open transaction, and have called prepared(). addDrawn()
// and addChecked() are the only callers.
bool SqliteDrawStore::insert(const StoredDraw& draw, bool& added, std::string& error) {
    sqlite3_stmt* statement = m_insertNew.get();
    ResetOnExit reset{statement};
    bindText(statement, 1, draw.issue());
    bindText(statement, 2, draw.prefix);
    bindText(statement, 3, draw.seq);
    bindText(statement, 4, draw.drawTime);
    sqlite3_bind_int64(statement, 5, draw.drawUnix);
    bindText(statement, 6, draw.numbers);
    sqlite3_bind_int(statement, 7, draw.seed);
    if (sqlite3_step(statement) != SQLITE_DONE) {
        error = lastError();
        return false;
    }
    // OR IGNORE leaves the changes count at 0 when the issue already exists, and that is how a
    // duplicate is told apart from a new draw.
    added = sqlite3_changes(m_db.get()) > 0;
    return true;
}

// This is called only after this transaction's insert was ignored, so the row must exist; its
// absence is reported as an error.
bool SqliteDrawStore::stored(const std::string& issue, StoredDraw& out, std::string& error) {
    sqlite3_stmt* statement = m_byIssue.get();
    ResetOnExit reset{statement};
    bindText(statement, 1, issue);
    if (sqlite3_step(statement) != SQLITE_ROW) {
        error = "issue " + issue + " vanished: " + lastError();
        return false;
    }
    out = rowDraw(statement);
    return true;
}

// It always returns false, so a failing path can end with `return rollback();`.
bool SqliteDrawStore::rollback() {
    std::string ignored;
    exec("ROLLBACK", ignored);
    return false;
}

// This runs after BEGIN IMMEDIATE, so no other process can take the lease between this check and
// the inserts that follow. A mismatch in holder, epoch, or time clears m_epoch.
bool SqliteDrawStore::leaseStillHeld(std::string& error) {
    Statement lease;
    if (!prepare("SELECT holder, epoch, expires_ms FROM schedule_lease WHERE id = 1", lease,
                 error)) {
        return false;
    }
    if (sqlite3_step(lease.get()) != SQLITE_ROW) {
        error = "the schedule's lease is missing from " + m_path;
        return false;
    }
    if (columnText(lease.get(), 0) != m_holder || sqlite3_column_int64(lease.get(), 1) != m_epoch ||
        !leaseValid(sqlite3_column_int64(lease.get(), 2), wallMillis())) {
        m_epoch = -1;
        error = "this instance no longer keeps the schedule: nothing written";
        return false;
    }
    return true;
}

bool SqliteDrawStore::addDrawn(const std::vector<StoredDraw>& draws, std::size_t& added,
                               std::string& error) {
    std::lock_guard lock(m_mutex);
    if (!prepared(error)) {
        return false;
    }
    // This is a cheap refusal before any lock is taken; the authoritative check is
    // leaseStillHeld() inside the transaction.
    if (m_epoch < 0) {
        error = "this instance does not keep the schedule: nothing written";
        return false;
    }
    CountWrite counted{m_ownWrites};
    if (!exec("BEGIN IMMEDIATE", error)) {
        return false;
    }
    if (!leaseStillHeld(error)) {
        return rollback();
    }
    std::size_t count = 0;
    // Issues already stored are skipped without error. For example, three draws of which one
    // already exists leave added at 2, and the transaction still commits.
    for (const StoredDraw& draw : draws) {
        bool inserted = false;
        if (!insert(draw, inserted, error)) {
            return rollback();
        }
        count += inserted ? 1 : 0;
    }
    if (!exec("COMMIT", error)) {
        return rollback();
    }
    added = count;
    return true;
}

bool SqliteDrawStore::addChecked(const std::vector<StoredDraw>& draws,
                                 std::vector<CheckedAdd>& results, std::string& error) {
    std::lock_guard lock(m_mutex);
    if (!prepared(error)) {
        return false;
    }
    // Unlike addDrawn(), this write is not fenced by the lease.
    CountWrite counted{m_ownWrites};
    if (!exec("BEGIN IMMEDIATE", error)) {
        return false;
    }
    std::vector<CheckedAdd> outcomes;
    for (const StoredDraw& draw : draws) {
        CheckedAdd result;
        bool added = false;
        if (!insert(draw, added, error)) {
            return rollback();
        }
        // An ignored insert means the issue exists, so the stored draw is returned. It is either
        // the same draw or a conflicting one, and the stored row is never overwritten.
        if (!added) {
            if (!stored(draw.issue(), result.stored, error)) {
                return rollback();
            }
            result.outcome = sameDraw(draw, result.stored) ? CheckedAdd::Outcome::AlreadyStored
                                                           : CheckedAdd::Outcome::Conflict;
        }
        outcomes.push_back(std::move(result));
    }
    // results stays untouched unless the whole batch committed.
    if (!exec("COMMIT", error)) {
        return rollback();
    }
    results = std::move(outcomes);
    return true;
}

std::int64_t SqliteDrawStore::count() {
    std::lock_guard lock(m_mutex);
    std::string error;
    if (!prepared(error)) {
        return -1;
    }
    ResetOnExit reset{m_count.get()};
    if (sqlite3_step(m_count.get()) != SQLITE_ROW) {
        return -1;
    }
    return sqlite3_column_int64(m_count.get(), 0);
}

ChangeMark SqliteDrawStore::changeMark() {
    std::lock_guard lock(m_mutex);
    ResetOnExit reset{m_dataVersion.get()};
    // If data_version cannot be read, the mark is returned default-built.
    if (sqlite3_step(m_dataVersion.get()) != SQLITE_ROW) {
        return {};
    }
    // data_version changes with the commits of other connections (import and
    // publish run as processes of their own), the count with this one's.
    const auto others = static_cast<std::uint64_t>(sqlite3_column_int64(m_dataVersion.get(), 0));
    // For example, data_version 3 with 5 own writes gives (3 << 32) ^ 5. A commit by either side
    // changes the mark, provided the own count stays below 2^32.
    return {ChangeMark::Scope::AllWrites, (others << 32) ^ m_ownWrites};
}

// Inside one immediate transaction this reads the lease row and decides whether to renew, take
// over, or give up. It then writes the new expiry, and only after COMMIT does it set m_epoch.
bool SqliteDrawStore::holdLead(std::string& error) {
    std::lock_guard lock(m_mutex);
    if (!exec("BEGIN IMMEDIATE", error)) {
        error = "cannot renew the lease on the schedule: " + error;
        return false;
    }
    Statement lease;
    if (!prepare("SELECT holder, epoch, expires_ms FROM schedule_lease WHERE id = 1", lease,
                 error) ||
        sqlite3_step(lease.get()) != SQLITE_ROW) {
        if (error.empty()) {
            error = "the schedule's lease is missing from " + m_path;
        }
        // The read statement is finalized before the transaction is rolled back.
        lease.reset();
        m_epoch = -1;
        return rollback();
    }
    const std::string holder = columnText(lease.get(), 0);
    const std::int64_t epoch = sqlite3_column_int64(lease.get(), 1);
    const std::int64_t expires = sqlite3_column_int64(lease.get(), 2);
    lease.reset();
    const std::int64_t now = wallMillis();
    std::int64_t taken = -1;
    // A matching holder and epoch renew even after the lease has expired, since no other process
    // has taken a new term in between.
    if (holder == m_holder && epoch == m_epoch) {
        taken = epoch;  // renewed
    } else if (!leaseValid(expires, now)) {
        taken = epoch + 1;  // a new term: whatever the last holder still tries is refused
    }
    // Another holder's lease is still valid, so this process stops leading. That is reported as
    // failure, with error left unchanged.
    if (taken < 0) {
        m_epoch = -1;
        return rollback();
    }
    Statement update;
    if (!prepare("UPDATE schedule_lease SET holder = ?1, epoch = ?2, expires_ms = ?3 WHERE id = 1",
                 update, error)) {
        return rollback();
    }
    bindText(update.get(), 1, m_holder);
    sqlite3_bind_int64(update.get(), 2, taken);
    // Each renewal or takeover sets the expiry to one full lease time from now.
    sqlite3_bind_int64(update.get(), 3, now + kLeaseTime.count());
    if (sqlite3_step(update.get()) != SQLITE_DONE) {
        error = "cannot renew the lease on the schedule: " + lastError();
        update.reset();
        return rollback();
    }
    update.reset();
    if (!exec("COMMIT", error)) {
        error = "cannot renew the lease on the schedule: " + error;
        return rollback();
    }
    // m_epoch changes only after COMMIT, so a failed renewal never fences writes with an epoch the
    // file does not hold.
    m_epoch = taken;
    return true;
}

void SqliteDrawStore::releaseLead() {
    std::lock_guard lock(m_mutex);
    if (m_epoch < 0) {
        return;
    }
    Statement release;
    std::string error;
    // This runs outside any explicit transaction. The holder and epoch match means a lease already
    // taken by another process is never cut short. The outcome of the step is ignored, and m_epoch
    // is cleared either way.
    if (prepare("UPDATE schedule_lease SET expires_ms = 0 WHERE id = 1 AND holder = ?1 AND "
                "epoch = ?2",
                release, error)) {
        bindText(release.get(), 1, m_holder);
        sqlite3_bind_int64(release.get(), 2, m_epoch);
        sqlite3_step(release.get());
    }
    m_epoch = -1;
}

}  // namespace quorsa::drawservice
