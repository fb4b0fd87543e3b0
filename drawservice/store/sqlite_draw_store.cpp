#include "drawservice/store/sqlite_draw_store.h"

#include <sqlite3.h>

namespace quorsa::drawservice {
namespace {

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
)sql";

constexpr const char* kColumns = "prefix, seq, draw_time, draw_unix, numbers, seed";

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    if (text == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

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
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

// Counts a write when it has ended, committed or not: a mark taken after
// that tells the write from what was there before.
struct CountWrite {
    std::uint64_t& writes;
    ~CountWrite() { ++writes; }
};

// Resets a statement on every way out of a scope.
struct ResetOnExit {
    sqlite3_stmt* statement;
    ~ResetOnExit() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

}  // namespace

void SqliteDrawStore::DbDeleter::operator()(sqlite3* db) const {
    sqlite3_close(db);
}
void SqliteDrawStore::StatementDeleter::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

std::unique_ptr<SqliteDrawStore> SqliteDrawStore::open(const std::string& path,
                                                       std::string& error) {
    auto store = std::make_unique<SqliteDrawStore>(Key{});
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    store->m_db.reset(db);
    if (rc != SQLITE_OK) {
        error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        return nullptr;
    }
    // Another process (import, publish) may hold the write lock briefly.
    sqlite3_busy_timeout(db, 5000);
    const std::string columns = kColumns;
    if (!store->exec("PRAGMA journal_mode=WAL", error) ||
        !store->exec("PRAGMA synchronous=NORMAL", error) || !store->exec(kSchema, error) ||
        !store->prepare(("SELECT " + columns +
                         " FROM draws ORDER BY draw_unix DESC, issue DESC LIMIT ?1")
                            .c_str(),
                        store->m_recent, error) ||
        !store->prepare("INSERT OR IGNORE INTO draws (issue, " + columns +
                            ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                        store->m_insertNew, error) ||
        !store->prepare(("SELECT " + columns + " FROM draws WHERE issue = ?1").c_str(),
                        store->m_byIssue, error) ||
        !store->prepare("SELECT COUNT(*) FROM draws", store->m_count, error) ||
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

bool SqliteDrawStore::recent(int count, std::vector<StoredDraw>& out, std::string& error) {
    std::lock_guard lock(m_mutex);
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
    out = std::move(rows);
    return true;
}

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
    added = sqlite3_changes(m_db.get()) > 0;
    return true;
}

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

bool SqliteDrawStore::rollback() {
    std::string ignored;
    exec("ROLLBACK", ignored);
    return false;
}

bool SqliteDrawStore::addNew(const std::vector<StoredDraw>& draws, std::string& error) {
    std::lock_guard lock(m_mutex);
    CountWrite counted{m_ownWrites};
    if (!exec("BEGIN IMMEDIATE", error)) {
        return false;
    }
    for (const StoredDraw& draw : draws) {
        bool added = false;
        if (!insert(draw, added, error)) {
            return rollback();
        }
    }
    if (!exec("COMMIT", error)) {
        return rollback();
    }
    return true;
}

bool SqliteDrawStore::addChecked(const std::vector<StoredDraw>& draws,
                                 std::vector<CheckedAdd>& results, std::string& error) {
    std::lock_guard lock(m_mutex);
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
        if (!added) {
            if (!stored(draw.issue(), result.stored, error)) {
                return rollback();
            }
            result.outcome = sameDraw(draw, result.stored) ? CheckedAdd::Outcome::AlreadyStored
                                                           : CheckedAdd::Outcome::Conflict;
        }
        outcomes.push_back(std::move(result));
    }
    if (!exec("COMMIT", error)) {
        return rollback();
    }
    results = std::move(outcomes);
    return true;
}

std::int64_t SqliteDrawStore::count() {
    std::lock_guard lock(m_mutex);
    ResetOnExit reset{m_count.get()};
    if (sqlite3_step(m_count.get()) != SQLITE_ROW) {
        return -1;
    }
    return sqlite3_column_int64(m_count.get(), 0);
}

ChangeMark SqliteDrawStore::changeMark() {
    std::lock_guard lock(m_mutex);
    ResetOnExit reset{m_dataVersion.get()};
    if (sqlite3_step(m_dataVersion.get()) != SQLITE_ROW) {
        return {};
    }
    // data_version changes with the commits of other connections (import and
    // publish run as processes of their own), the count with this one's.
    const auto others = static_cast<std::uint64_t>(sqlite3_column_int64(m_dataVersion.get(), 0));
    return {ChangeMark::Scope::AllWrites, (others << 32) ^ m_ownWrites};
}

}  // namespace quorsa::drawservice
