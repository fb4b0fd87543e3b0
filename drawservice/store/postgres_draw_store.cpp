/*
 * A `DrawStore` backed by PostgreSQL, shared by several instances. Ordinary operations borrow one
 * of a small pool of libpq connections through `Borrowed`, which hands the connection back when it
 * leaves scope. The lease has its own connection guarded by `m_leadMutex`. `holdLead` records the
 * lease epoch in `m_epoch`, where -1 means not held, and `write` checks that epoch inside its
 * transaction when fencing. Every write takes the same transaction-scoped advisory lock, so
 * writers from all instances run one at a time.
 */
#include "drawservice/store/postgres_draw_store.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>

namespace quorsa::drawservice {
namespace {

// Advisory lock keys, fixed for every instance of the service.
constexpr const char* kWriteLock = "5825645963110170626";  // one writer at a time
// At most four store operations run at once. A fifth caller blocks in `borrow` until a connection
// is handed back.
constexpr std::size_t kPoolSize = 4;

// Every statement is idempotent, so setting up again changes nothing. The single lease row starts
// with an empty holder, epoch 0 and an expiry of -infinity, so the first `holdLead` finds it
// expired and takes it.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS draws (
    issue     TEXT PRIMARY KEY,
    prefix    TEXT NOT NULL,
    seq       TEXT NOT NULL,
    draw_time TEXT NOT NULL,
    draw_unix BIGINT NOT NULL,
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
    epoch      BIGINT NOT NULL,
    expires_at TIMESTAMPTZ NOT NULL
);
INSERT INTO schedule_lease (id, holder, epoch, expires_at) VALUES (1, '', 0, '-infinity')
    ON CONFLICT (id) DO NOTHING;
)sql";

// Takes the lease when it has run out (or lies further ahead than one lease
// time, which only a clock set back makes), renews it for its holder; the
// epoch grows with every new holder. No row: someone else holds it.
constexpr const char* kHoldLease = R"sql(
UPDATE schedule_lease
SET epoch = CASE WHEN holder = $1 AND epoch = $2 THEN epoch ELSE epoch + 1 END,
    holder = $1,
    expires_at = clock_timestamp() + $3::bigint * interval '1 millisecond'
WHERE id = 1
  AND ((holder = $1 AND epoch = $2)
       OR expires_at <= clock_timestamp()
       OR expires_at > clock_timestamp() + $3::bigint * interval '1 millisecond')
RETURNING epoch
)sql";

// Inside a write: the lease is still this process's. FOR SHARE holds off a
// takeover until the write has ended.
constexpr const char* kLeaseStillHeld = R"sql(
SELECT 1 FROM schedule_lease
WHERE id = 1 AND holder = $1 AND epoch = $2 AND expires_at > clock_timestamp()
FOR SHARE
)sql";

// The column order fixes the indexes `rowDraw` reads (0 to 5) and the placeholders $2 to $7 in the
// insert.
constexpr const char* kColumns = "prefix, seq, draw_time, draw_unix, numbers, seed";

// `Result` clears a `PGresult` with `PQclear` when it goes out of scope, including on every early
// return.
struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// A null connection means libpq could not allocate one. The trailing newlines and spaces are
// trimmed first, so the loop that follows turns only inner line breaks into spaces.
std::string connError(PGconn* conn) {
    std::string text = conn ? PQerrorMessage(conn) : "out of memory";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    // libpq's messages may run over several lines; a log line holds one.
    for (char& c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return text.empty() ? "the database connection failed" : text;
}

// Runs `sql` with text parameters; null and `error` unless it ended as `want`.
Result run(PGconn* conn, const std::string& sql, const std::vector<std::string>& params,
           ExecStatusType want, std::string& error) {
    // These pointers point into `params`' strings, which stay alive until `PQexecParams` returns.
    std::vector<const char*> values;
    for (const std::string& p : params) {
        values.push_back(p.c_str());
    }
    // The null type array lets the server infer parameter types. The null length and format arrays
    // mean every parameter is text, and the final 0 asks for text results.
    Result result(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0));
    if (!result || PQresultStatus(result.get()) != want) {
        error = connError(conn);
        return nullptr;
    }
    return result;
}

// `sql` may hold several statements; no parameters.
bool runCommand(PGconn* conn, const std::string& sql, std::string& error) {
    // `PQexec` is used because it accepts several statements in one string, as `kSchema` holds,
    // while `PQexecParams` takes only one.
    const Result result(PQexec(conn, sql.c_str()));
    if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        error = connError(conn);
        return false;
    }
    return true;
}

// `from_chars` leaves the value at 0 when the text is not a number, so an unreadable or NULL field
// reads as 0.
std::int64_t integerAt(PGresult* result, int row, int column) {
    std::int64_t value = 0;
    const char* text = PQgetvalue(result, row, column);
    std::from_chars(text, text + PQgetlength(result, row, column), value);
    return value;
}

// The column indexes follow `kColumns`, so any query passed here must select exactly those columns
// in that order.
StoredDraw rowDraw(PGresult* result, int row) {
    StoredDraw draw;
    draw.prefix = PQgetvalue(result, row, 0);
    draw.seq = PQgetvalue(result, row, 1);
    draw.drawTime = PQgetvalue(result, row, 2);
    draw.drawUnix = integerAt(result, row, 3);
    draw.numbers = PQgetvalue(result, row, 4);
    draw.seed = static_cast<std::int32_t>(integerAt(result, row, 5));
    return draw;
}

}  // namespace

void PostgresDrawStore::ConnDeleter::operator()(pg_conn* conn) const {
    PQfinish(conn);
}

// A pooled connection, back to the pool at the end of its scope.
class PostgresDrawStore::Borrowed {
public:
    Borrowed(PostgresDrawStore& store, Conn conn) : m_store(store), m_conn(std::move(conn)) {}
    // The connection goes back to the pool even when it is null or was dropped, so the pool never
    // shrinks. A null slot is connected by the next borrower.
    ~Borrowed() { m_store.giveBack(std::move(m_conn)); }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    // The connection, (re)connected; null and `error` when that fails.
    PGconn* get(std::string& error) {
        // A broken connection is discarded and a fresh one is made, at most once per borrow. If
        // that also fails, the caller gets null and `error`.
        if (m_conn && PQstatus(m_conn.get()) != CONNECTION_OK) {
            m_conn.reset();
        }
        if (!m_conn) {
            m_conn = m_store.connect(error);
        }
        return m_conn.get();
    }

private:
    PostgresDrawStore& m_store;
    Conn m_conn;
};

PostgresDrawStore::Conn PostgresDrawStore::connect(std::string& error) const {
    // No statement waits on the database longer than a second; a transaction
    // whose process stands still (stopped, hung) is ended by the server, so
    // that its locks do not hold others up. Keepalives and the TCP time-out
    // end a session whose peer vanished.
    const char* keys[] = {"dbname",           "connect_timeout",  "keepalives_idle",
                          "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                          "application_name", "options",          nullptr};
    // The values pair with the keys above: connect within 3 s; keepalives after 5 s idle, every 2
    // s, and give up after 2 misses; 3000 ms TCP user timeout. The options set per-session server
    // limits.
    const char* values[] = {m_url.c_str(),
                            "3",
                            "5",
                            "2",
                            "2",
                            "3000",
                            "draw-service",
                            "-c statement_timeout=1000 -c lock_timeout=1000"
                            " -c idle_in_transaction_session_timeout=2000",
                            nullptr};
    // Passing 1 for `expand_dbname` lets the "dbname" value be a full connection URL, so every
    // part of `m_url` is applied.
    Conn conn(PQconnectdbParams(keys, values, 1));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        error = connError(conn.get());
        return nullptr;
    }
    return conn;
}

std::unique_ptr<PostgresDrawStore> PostgresDrawStore::open(const std::string& url,
                                                           std::string& error) {
    auto store = std::make_unique<PostgresDrawStore>(Key{});
    store->m_url = url;
    store->m_holder = leaseHolderName();
    // Only the first connection is made now, so a bad URL or unreachable server fails `open` at
    // once. The other three slots stay null until they are borrowed.
    Conn first = store->connect(error);
    if (!first) {
        error = "cannot open the database: " + error;
        return nullptr;
    }
    store->m_pool.push_back(std::move(first));
    for (std::size_t i = 1; i < kPoolSize; ++i) {
        store->m_pool.push_back(nullptr);  // connects when first needed
    }
    return store;
}

PostgresDrawStore::~PostgresDrawStore() = default;

PostgresDrawStore::Borrowed PostgresDrawStore::borrow() {
    std::unique_lock lock(m_poolMutex);
    // Waits until a slot is free and takes it from the back. The slot may hold a null connection,
    // which `Borrowed::get` then connects.
    m_poolFree.wait(lock, [this] { return !m_pool.empty(); });
    Conn conn = std::move(m_pool.back());
    m_pool.pop_back();
    return Borrowed(*this, std::move(conn));
}

bool PostgresDrawStore::state(StoreState& out, std::string& error) {
    Borrowed borrowed = borrow();
    PGconn* conn = borrowed.get(error);
    if (!conn) {
        return false;
    }
    // `to_regclass` yields null for a missing table, so each column comes back as "t" or "f" in
    // libpq's text form.
    const Result tables = run(conn,
                              "SELECT to_regclass('draws') IS NOT NULL,"
                              " to_regclass('store_info') IS NOT NULL,"
                              " to_regclass('schedule_lease') IS NOT NULL",
                              {}, PGRES_TUPLES_OK, error);
    if (!tables) {
        return false;
    }
    auto yes = [&](int column) { return std::string_view(PQgetvalue(tables.get(), 0, column)) == "t"; };
    StoreState result;
    result.setUp = yes(0) && yes(1) && yes(2);
    // `hasDraws` is queried only when the draws table exists. Otherwise it stays false.
    if (yes(0)) {
        const Result any =
            run(conn, "SELECT EXISTS (SELECT 1 FROM draws)", {}, PGRES_TUPLES_OK, error);
        if (!any) {
            return false;
        }
        result.hasDraws = std::string_view(PQgetvalue(any.get(), 0, 0)) == "t";
    }
    if (yes(1)) {
        const Result kind = run(conn, "SELECT value FROM store_info WHERE key = 'draws'", {},
                                PGRES_TUPLES_OK, error);
        if (!kind) {
            return false;
        }
        // No row leaves `kind` unset. A name that `kindFromName` does not know fails the whole
        // call and leaves `out` untouched.
        if (PQntuples(kind.get()) == 1) {
            const std::string name = PQgetvalue(kind.get(), 0, 0);
            result.kind = kindFromName(name);
            if (!result.kind) {
                error = "the database records draws of an unknown kind \"" + name + "\"";
                return false;
            }
        }
    }
    out = result;
    return true;
}

bool PostgresDrawStore::setUp(DrawsKind kind, DrawsKind& recorded, std::string& error) {
    Borrowed borrowed = borrow();
    PGconn* conn = borrowed.get(error);
    if (!conn) {
        return false;
    }
    // Rolls back, ignoring any error the ROLLBACK itself raises, and prefixes the failure text.
    // The SET LOCAL lines in the chain below last only for this transaction, lifting the session's
    // one-second statement limit while the schema is built.
    auto rollback = [&] {
        std::string ignored;
        runCommand(conn, "ROLLBACK", ignored);
        error = "cannot set up the database: " + error;
        return false;
    };
    // An index on a large table of an older version takes its time; the
    // write lock keeps two set-ups from racing.
    if (!runCommand(conn, "BEGIN", error) ||
        !runCommand(conn, "SET LOCAL statement_timeout = 0; SET LOCAL lock_timeout = '10s';"
                    " SET LOCAL client_min_messages = warning",
                    error) ||
        !run(conn, std::string("SELECT pg_advisory_xact_lock(") + kWriteLock + ")", {},
             PGRES_TUPLES_OK, error) ||
        !runCommand(conn, kSchema, error) ||
        !run(conn,
             "INSERT INTO store_info (key, value) VALUES ('draws', $1) ON CONFLICT (key) DO NOTHING",
             {kindName(kind)}, PGRES_COMMAND_OK, error)) {
        return rollback();
    }
    // The kind is read back after the insert that did nothing on conflict, so a kind recorded
    // earlier wins. For example, `setUp(Real)` on a store already recorded as simulated reports
    // `Simulated` in `recorded`.
    const Result read = run(conn, "SELECT value FROM store_info WHERE key = 'draws'", {},
                            PGRES_TUPLES_OK, error);
    if (!read || PQntuples(read.get()) != 1) {
        return rollback();
    }
    const std::string name = PQgetvalue(read.get(), 0, 0);
    if (!runCommand(conn, "COMMIT", error)) {
        return rollback();
    }
    // An unknown stored name is reported after the commit, so the schema work is kept.
    const auto found = kindFromName(name);
    if (!found) {
        error = "the database records draws of an unknown kind \"" + name + "\"";
        return false;
    }
    recorded = *found;
    return true;
}

void PostgresDrawStore::giveBack(Conn conn) {
    {
        std::lock_guard lock(m_poolMutex);
        m_pool.push_back(std::move(conn));
    }
    // The waiter is notified after the lock is released, waking one thread blocked in `borrow`.
    m_poolFree.notify_one();
}

bool PostgresDrawStore::recent(int count, std::vector<StoredDraw>& out, std::string& error) {
    Borrowed borrowed = borrow();
    PGconn* conn = borrowed.get(error);
    if (!conn) {
        return false;
    }
    // The ordering matches the `draws_newest` index, and ties on draw time fall back to issue.
    // `count` is sent as text for LIMIT.
    const Result result = run(conn,
                              std::string("SELECT ") + kColumns +
                                  " FROM draws ORDER BY draw_unix DESC, issue DESC LIMIT $1",
                              {std::to_string(count)}, PGRES_TUPLES_OK, error);
    if (!result) {
        return false;
    }
    // `out` is replaced only after every row is read, so a failure leaves the caller's vector as
    // it was.
    std::vector<StoredDraw> rows;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        rows.push_back(rowDraw(result.get(), row));
    }
    out = std::move(rows);
    return true;
}

bool PostgresDrawStore::write(const std::vector<StoredDraw>& draws,
                              std::vector<CheckedAdd>* results, bool fenced, std::size_t& added,
                              std::string& error) {
    // The epoch is read once up front. A fenced write by a process that does not hold the lease
    // stops here without touching the database.
    const std::int64_t epoch = m_epoch.load();
    if (fenced && epoch < 0) {
        error = "this instance does not keep the schedule: nothing written";
        return false;
    }
    Borrowed borrowed = borrow();
    PGconn* conn = borrowed.get(error);
    if (!conn) {
        return false;
    }
    auto rollback = [&] {
        std::string ignored;
        runCommand(conn, "ROLLBACK", ignored);
        return false;
    };
    if (!runCommand(conn, "BEGIN", error)) {
        return rollback();
    }
    // The transaction-scoped advisory lock is freed at COMMIT or ROLLBACK. Every instance uses the
    // same key, so their writes run one after another.
    if (!run(conn, std::string("SELECT pg_advisory_xact_lock(") + kWriteLock + ")", {},
             PGRES_TUPLES_OK, error)) {
        return rollback();
    }
    if (fenced) {
        // The query must match both the holder and the epoch and find the lease unexpired. Only
        // then may this transaction write.
        const Result held = run(conn, kLeaseStillHeld, {m_holder, std::to_string(epoch)},
                                PGRES_TUPLES_OK, error);
        if (!held) {
            return rollback();
        }
        if (PQntuples(held.get()) != 1) {
            std::int64_t lost = epoch;
            // The compare-exchange sets -1 only if the epoch is still the one checked. An epoch
            // newly won by a concurrent `holdLead` is not wiped out.
            m_epoch.compare_exchange_strong(lost, -1);
            error = "this instance no longer keeps the schedule: nothing written";
            return rollback();
        }
    }
    std::size_t count = 0;
    std::vector<CheckedAdd> outcomes;
    for (const StoredDraw& draw : draws) {
        const Result inserted =
            run(conn,
                std::string("INSERT INTO draws (issue, ") + kColumns +
                    ") VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (issue) DO NOTHING",
                {draw.issue(), draw.prefix, draw.seq, draw.drawTime, std::to_string(draw.drawUnix),
                 draw.numbers, std::to_string(draw.seed)},
                PGRES_COMMAND_OK, error);
        if (!inserted) {
            return rollback();
        }
        // `PQcmdTuples` reports "1" when the row was inserted and "0" when the conflict clause
        // skipped it.
        const bool wasAdded = std::string_view(PQcmdTuples(inserted.get())) == "1";
        count += wasAdded ? 1 : 0;
        // `addDrawn` passes null results, so it only counts inserted rows and never reads back
        // stored ones.
        if (results == nullptr) {
            continue;
        }
        CheckedAdd outcome;
        if (!wasAdded) {
            // The stored row is read in the same transaction. `sameDraw` compares issue, draw time
            // in seconds and numbers, so a different seed or `drawTime` text alone counts as
            // `AlreadyStored`.
            const Result stored =
                run(conn, std::string("SELECT ") + kColumns + " FROM draws WHERE issue = $1",
                    {draw.issue()}, PGRES_TUPLES_OK, error);
            // A failed query already set `error`. A query that succeeded but returned no row sets
            // its own error text.
            if (!stored || PQntuples(stored.get()) != 1) {
                if (stored) {
                    error = "issue " + draw.issue() + " vanished";
                }
                return rollback();
            }
            outcome.stored = rowDraw(stored.get(), 0);
            outcome.outcome = sameDraw(draw, outcome.stored) ? CheckedAdd::Outcome::AlreadyStored
                                                             : CheckedAdd::Outcome::Conflict;
        }
        outcomes.push_back(std::move(outcome));
    }
    // `results` and `added` are set only after the commit succeeds, so a failed write reports
    // nothing as added.
    if (!runCommand(conn, "COMMIT", error)) {
        return rollback();
    }
    if (results != nullptr) {
        *results = std::move(outcomes);
    }
    added = count;
    return true;
}

bool PostgresDrawStore::addDrawn(const std::vector<StoredDraw>& draws, std::size_t& added,
                                 std::string& error) {
    const bool written = write(draws, nullptr, true, added, error);
    ++m_ownWrites;  // after the commit, so a mark taken before it differs
    return written;
}

bool PostgresDrawStore::addChecked(const std::vector<StoredDraw>& draws,
                                   std::vector<CheckedAdd>& results, std::string& error) {
    std::size_t added = 0;
    const bool written = write(draws, &results, false, added, error);
    ++m_ownWrites;
    return written;
}

// Any failure, including a failed connect, yields -1, and the error text is dropped.
std::int64_t PostgresDrawStore::count() {
    Borrowed borrowed = borrow();
    std::string error;
    PGconn* conn = borrowed.get(error);
    if (!conn) {
        return -1;
    }
    const Result result = run(conn, "SELECT COUNT(*) FROM draws", {}, PGRES_TUPLES_OK, error);
    return result ? integerAt(result.get(), 0, 0) : -1;
}

bool PostgresDrawStore::holdLead(std::string& error) {
    // The lease uses its own connection rather than the pool, so renewals do not wait behind busy
    // store operations.
    std::lock_guard lock(m_leadMutex);
    if (m_lead && PQstatus(m_lead.get()) != CONNECTION_OK) {
        m_lead.reset();
    }
    if (!m_lead) {
        m_lead = connect(error);
        if (!m_lead) {
            error = "cannot reach the database to keep the schedule: " + error;
            return false;
        }
    }
    // The parameters are holder, current epoch and lease length in ms. When the lease is held,
    // epoch 7 renews itself, keeps 7 and expires 2500 ms from now. With -1, the "holder = $1 AND
    // epoch = $2" branch cannot match, so the lease is taken only when it has expired, and the
    // epoch rises to 8.
    const Result taken =
        run(m_lead.get(), kHoldLease,
            {m_holder, std::to_string(m_epoch.load()), std::to_string(kLeaseTime.count())},
            PGRES_TUPLES_OK, error);
    if (!taken) {
        error = "cannot renew the lease on the schedule: " + error;
        return false;
    }
    // No row returned means another process holds an unexpired lease, so this process's epoch
    // becomes -1 and fenced writes stop.
    if (PQntuples(taken.get()) != 1) {
        m_epoch = -1;
        return false;
    }
    // The returned epoch is kept for `write` to check inside its transaction.
    m_epoch = integerAt(taken.get(), 0, 0);
    return true;
}

void PostgresDrawStore::releaseLead() {
    std::lock_guard lock(m_leadMutex);
    // The epoch is cleared before the UPDATE, so fenced writes stop at once. The row is expired
    // only if the holder and the epoch still match what this process held.
    const std::int64_t epoch = m_epoch.exchange(-1);
    if (epoch < 0 || !m_lead) {
        return;
    }
    std::string ignored;
    run(m_lead.get(),
        "UPDATE schedule_lease SET expires_at = clock_timestamp()"
        " WHERE id = 1 AND holder = $1 AND epoch = $2",
        {m_holder, std::to_string(epoch)}, PGRES_COMMAND_OK, ignored);
}

}  // namespace quorsa::drawservice
