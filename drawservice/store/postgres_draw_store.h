#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drawservice/store/draw_store.h"

struct pg_conn;

// The draws in a PostgreSQL database that any number of service instances
// share. Writes are serialised by a transaction-level advisory lock; the
// right to keep the schedule is a session-level advisory lock held on a
// connection of its own, so it ends with the process that holds it.
namespace quorsa::drawservice {

class PostgresDrawStore final : public DrawStore {
    struct Key {};

public:
    explicit PostgresDrawStore(Key) {}
    static std::unique_ptr<PostgresDrawStore> open(const std::string& url, std::string& error);
    ~PostgresDrawStore() override;
    PostgresDrawStore(const PostgresDrawStore&) = delete;
    PostgresDrawStore& operator=(const PostgresDrawStore&) = delete;

    bool recent(int count, std::vector<StoredDraw>& out, std::string& error) override;
    bool addNew(const std::vector<StoredDraw>& draws, std::string& error) override;
    bool addChecked(const std::vector<StoredDraw>& draws, std::vector<CheckedAdd>& results,
                    std::string& error) override;
    std::int64_t count() override;
    bool holdLead(std::string& error) override;
    // Other instances write to the same database unseen: a cache re-reads by time.
    ChangeMark changeMark() override { return {ChangeMark::Scope::OwnWrites, m_ownWrites.load()}; }

private:
    struct ConnDeleter {
        void operator()(pg_conn* conn) const;
    };
    using Conn = std::unique_ptr<pg_conn, ConnDeleter>;
    class Lease;

    Conn connect(std::string& error) const;
    Lease lease();
    void giveBack(Conn conn);
    bool write(const std::vector<StoredDraw>& draws, std::vector<CheckedAdd>* results,
               std::string& error);

    std::string m_url;
    std::mutex m_poolMutex;
    std::condition_variable m_poolFree;
    std::vector<Conn> m_pool;  // idle connections; null ones reconnect on use
    std::mutex m_leadMutex;
    Conn m_lead;
    bool m_leading = false;
    std::atomic<std::uint64_t> m_ownWrites{0};  // counted when a write has ended
};

}  // namespace quorsa::drawservice
