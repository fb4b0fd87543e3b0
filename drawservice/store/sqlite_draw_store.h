#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "drawservice/store/draw_store.h"

struct sqlite3;
struct sqlite3_stmt;

// The draws in an SQLite file (WAL mode), so that restarts lose nothing and
// the import and publish commands can write while the service runs. Several
// services on one file share it as they would a database: the lease on the
// schedule is a row of the file.
namespace quorsa::drawservice {

class SqliteDrawStore final : public DrawStore {
    struct Key {};

public:
    explicit SqliteDrawStore(Key) {}
    static std::unique_ptr<SqliteDrawStore> open(const std::string& path, std::string& error);
    ~SqliteDrawStore() override;
    SqliteDrawStore(const SqliteDrawStore&) = delete;
    SqliteDrawStore& operator=(const SqliteDrawStore&) = delete;

    bool state(StoreState& out, std::string& error) override;
    bool setUp(DrawsKind kind, DrawsKind& recorded, std::string& error) override;
    bool setsUpWhenServing() const override { return true; }
    bool recent(int count, std::vector<StoredDraw>& out, std::string& error) override;
    bool addDrawn(const std::vector<StoredDraw>& draws, std::size_t& added,
                  std::string& error) override;
    bool addChecked(const std::vector<StoredDraw>& draws, std::vector<CheckedAdd>& results,
                    std::string& error) override;
    std::int64_t count() override;
    ChangeMark changeMark() override;
    bool holdLead(std::string& error) override;
    void releaseLead() override;

private:
    struct DbDeleter {
        void operator()(sqlite3* db) const;
    };
    struct StatementDeleter {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

    bool exec(const char* sql, std::string& error);
    bool prepare(const std::string& sql, Statement& out, std::string& error);
    // Prepares the statements on the tables once they exist (under m_mutex).
    bool prepared(std::string& error);
    // One attempt at setUp; the SQLite result code.
    int setUpOnce(DrawsKind kind, std::string& recordedName, std::string& error);
    // Inserts unless the issue is stored; `added` says which.
    bool insert(const StoredDraw& draw, bool& added, std::string& error);
    bool stored(const std::string& issue, StoredDraw& out, std::string& error);
    // Inside a write transaction: whether this process still holds the lease.
    bool leaseStillHeld(std::string& error);
    bool rollback();  // false, for `return rollback();`
    std::string lastError() const;

    std::string m_path;
    std::string m_holder;  // who this process is in the lease row
    std::mutex m_mutex;
    std::unique_ptr<sqlite3, DbDeleter> m_db;
    bool m_prepared = false;
    Statement m_recent;
    Statement m_insertNew;
    Statement m_byIssue;
    Statement m_count;
    Statement m_dataVersion;
    std::uint64_t m_ownWrites = 0;  // under m_mutex
    std::int64_t m_epoch = -1;       // of the lease this process holds; -1: none
};

}  // namespace quorsa::drawservice
