#include "drawservice/store/postgres_draw_store.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>

namespace quorsa::drawservice {
namespace {

// Advisory lock keys, fixed for every instance of the service.
constexpr const char* kLeadLock = "5825645963110170625";   // keeps the schedule
constexpr const char* kWriteLock = "5825645963110170626";  // one writer at a time
constexpr std::size_t kPoolSize = 4;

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
)sql";

constexpr const char* kColumns = "prefix, seq, draw_time, draw_unix, numbers, seed";

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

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
    std::vector<const char*> values;
    for (const std::string& p : params) {
        values.push_back(p.c_str());
    }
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
    const Result result(PQexec(conn, sql.c_str()));
    if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        error = connError(conn);
        return false;
    }
    return true;
}

std::int64_t integerAt(PGresult* result, int row, int column) {
    std::int64_t value = 0;
    const char* text = PQgetvalue(result, row, column);
    std::from_chars(text, text + PQgetlength(result, row, column), value);
    return value;
}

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
class PostgresDrawStore::Lease {
public:
    Lease(PostgresDrawStore& store, Conn conn) : m_store(store), m_conn(std::move(conn)) {}
    ~Lease() { m_store.giveBack(std::move(m_conn)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    // The connection, (re)connected; null and `error` when that fails.
    PGconn* get(std::string& error) {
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
    // Keepalives let the server end a dead leader's session (and free its
    // lock) when its machine vanishes without closing the connection.
    const char* keys[] = {"dbname", "connect_timeout", "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "application_name", nullptr};
    const char* values[] = {m_url.c_str(), "5", "5", "2", "2", "draw-service", nullptr};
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
    Conn first = store->connect(error);
    if (!first) {
        error = "cannot open the database: " + error;
        return nullptr;
    }
    // Instances starting together must not race to create the table.
    if (!runCommand(first.get(), "BEGIN", error) ||
        !run(first.get(), std::string("SELECT pg_advisory_xact_lock(") + kWriteLock + ")", {},
             PGRES_TUPLES_OK, error) ||
        !runCommand(first.get(), kSchema, error) || !runCommand(first.get(), "COMMIT", error)) {
        error = "cannot set up the database: " + error;
        return nullptr;
    }
    store->m_pool.push_back(std::move(first));
    for (std::size_t i = 1; i < kPoolSize; ++i) {
        store->m_pool.push_back(nullptr);  // connects when first needed
    }
    return store;
}

PostgresDrawStore::~PostgresDrawStore() = default;

PostgresDrawStore::Lease PostgresDrawStore::lease() {
    std::unique_lock lock(m_poolMutex);
    m_poolFree.wait(lock, [this] { return !m_pool.empty(); });
    Conn conn = std::move(m_pool.back());
    m_pool.pop_back();
    return Lease(*this, std::move(conn));
}

void PostgresDrawStore::giveBack(Conn conn) {
    {
        std::lock_guard lock(m_poolMutex);
        m_pool.push_back(std::move(conn));
    }
    m_poolFree.notify_one();
}

bool PostgresDrawStore::recent(int count, std::vector<StoredDraw>& out, std::string& error) {
    Lease lease = this->lease();
    PGconn* conn = lease.get(error);
    if (!conn) {
        return false;
    }
    const Result result = run(conn,
                              std::string("SELECT ") + kColumns +
                                  " FROM draws ORDER BY draw_unix DESC, issue DESC LIMIT $1",
                              {std::to_string(count)}, PGRES_TUPLES_OK, error);
    if (!result) {
        return false;
    }
    std::vector<StoredDraw> rows;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        rows.push_back(rowDraw(result.get(), row));
    }
    out = std::move(rows);
    return true;
}

bool PostgresDrawStore::write(const std::vector<StoredDraw>& draws,
                              std::vector<CheckedAdd>* results, std::string& error) {
    Lease lease = this->lease();
    PGconn* conn = lease.get(error);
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
    if (!run(conn, std::string("SELECT pg_advisory_xact_lock(") + kWriteLock + ")", {},
             PGRES_TUPLES_OK, error)) {
        return rollback();
    }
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
        if (results == nullptr) {
            continue;
        }
        CheckedAdd outcome;
        if (std::string_view(PQcmdTuples(inserted.get())) == "0") {
            const Result stored =
                run(conn, std::string("SELECT ") + kColumns + " FROM draws WHERE issue = $1",
                    {draw.issue()}, PGRES_TUPLES_OK, error);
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
    if (!runCommand(conn, "COMMIT", error)) {
        return rollback();
    }
    if (results != nullptr) {
        *results = std::move(outcomes);
    }
    return true;
}

bool PostgresDrawStore::addNew(const std::vector<StoredDraw>& draws, std::string& error) {
    const bool written = write(draws, nullptr, error);
    ++m_ownWrites;  // after the commit, so a mark taken before it differs
    return written;
}

bool PostgresDrawStore::addChecked(const std::vector<StoredDraw>& draws,
                                   std::vector<CheckedAdd>& results, std::string& error) {
    const bool written = write(draws, &results, error);
    ++m_ownWrites;
    return written;
}

std::int64_t PostgresDrawStore::count() {
    Lease lease = this->lease();
    std::string error;
    PGconn* conn = lease.get(error);
    if (!conn) {
        return -1;
    }
    const Result result = run(conn, "SELECT COUNT(*) FROM draws", {}, PGRES_TUPLES_OK, error);
    return result ? integerAt(result.get(), 0, 0) : -1;
}

bool PostgresDrawStore::holdLead(std::string& error) {
    std::lock_guard lock(m_leadMutex);
    if (m_lead && PQstatus(m_lead.get()) != CONNECTION_OK) {
        m_lead.reset();
    }
    if (!m_lead) {
        m_leading = false;
        m_lead = connect(error);
        if (!m_lead) {
            error = "cannot reach the database to keep the schedule: " + error;
            return false;
        }
    }
    if (m_leading) {
        // The session lock lasts as long as the connection does.
        if (!run(m_lead.get(), "SELECT 1", {}, PGRES_TUPLES_OK, error)) {
            error = "lost the database connection that kept the schedule: " + error;
            m_lead.reset();
            m_leading = false;
        }
        return m_leading;
    }
    const Result taken = run(m_lead.get(),
                             std::string("SELECT pg_try_advisory_lock(") + kLeadLock + ")", {},
                             PGRES_TUPLES_OK, error);
    if (!taken) {
        m_lead.reset();
        return false;
    }
    m_leading = std::string_view(PQgetvalue(taken.get(), 0, 0)) == "t";
    return m_leading;
}

}  // namespace quorsa::drawservice
