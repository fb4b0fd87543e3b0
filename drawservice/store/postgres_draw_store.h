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
// share. Writes are serialised by a transaction-level advisory lock. The
// right to keep the schedule is a lease row timed by the database's clock;
// the draws its holder writes are fenced by it. Every statement gives up
// after a second (statement and lock time-outs), and a transaction left
// open by a process that stood still is ended by the server.
namespace quorsa::drawservice {

class PostgresDrawStore final : public DrawStore {
    struct Key {};

public:
    explicit PostgresDrawStore(Key) {}
    static std::unique_ptr<PostgresDrawStore> open(const std::string& url, std::string& error);
    ~PostgresDrawStore() override;
    PostgresDrawStore(const PostgresDrawStore&) = delete;
    PostgresDrawStore& operator=(const PostgresDrawStore&) = delete;

    bool state(StoreState& out, std::string& error) override;
    bool setUp(DrawsKind kind, DrawsKind& recorded, std::string& error) override;
    bool setsUpWhenServing() const override { return false; }
    bool recent(int count, std::vector<StoredDraw>& out, std::string& error) override;
    bool addDrawn(const std::vector<StoredDraw>& draws, std::size_t& added,
                  std::string& error) override;
    bool addChecked(const std::vector<StoredDraw>& draws, std::vector<CheckedAdd>& results,
                    std::string& error) override;
    std::int64_t count() override;
    bool holdLead(std::string& error) override;
    void releaseLead() override;
    // Other instances write to the same database unseen: a cache re-reads by time.
    ChangeMark changeMark() override { return {ChangeMark::Scope::OwnWrites, m_ownWrites.load()}; }

private:
    struct ConnDeleter {
        void operator()(pg_conn* conn) const;
    };
    using Conn = std::unique_ptr<pg_conn, ConnDeleter>;
    class Borrowed;

    Conn connect(std::string& error) const;
    Borrowed borrow();
    void giveBack(Conn conn);
    // `fenced`: only while this process holds the lease on the schedule.
    bool write(const std::vector<StoredDraw>& draws, std::vector<CheckedAdd>* results,
               bool fenced, std::size_t& added, std::string& error);

    std::string m_url;
    std::string m_holder;  // who this process is in the lease row
    std::mutex m_poolMutex;
    std::condition_variable m_poolFree;
    std::vector<Conn> m_pool;  // idle connections; null ones reconnect on use
    std::mutex m_leadMutex;
    Conn m_lead;  // the lease's own connection
    std::atomic<std::int64_t> m_epoch{-1};  // of the lease this process holds; -1: none
    std::atomic<std::uint64_t> m_ownWrites{0};  // counted when a write has ended
};

}  // namespace quorsa::drawservice
