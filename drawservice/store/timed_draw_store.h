#pragma once

#include "drawservice/service_metrics.h"
#include "drawservice/store/draw_store.h"

// A store that reports how long each operation of another store took, and
// how many draws it wrote, to the metrics. It forwards every operation of
// DrawStore: one added there must be forwarded here too.
namespace quorsa::drawservice {

class TimedDrawStore final : public DrawStore {
public:
    TimedDrawStore(DrawStore& store, ServiceMetrics& metrics) : m_store(store), m_metrics(metrics) {}

    bool state(StoreState& out, std::string& error) override;
    bool setUp(DrawsKind kind, DrawsKind& recorded, std::string& error) override;
    bool setsUpWhenServing() const override { return m_store.setsUpWhenServing(); }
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
    DrawStore& m_store;
    ServiceMetrics& m_metrics;
};

}  // namespace quorsa::drawservice
