#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include "draws/trend_table.h"

namespace quorsa::app {

// The trend chart: one row per draw, oldest first, then the five footer rows
// of omission statistics. Columns 期号, 开奖号码, then the counted columns,
// whose headers carry the name of their group (号码分布, 和值, ...).
class TrendModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { HitRole = Qt::UserRole + 1, GroupRole, FooterRole, GroupNameRole };
    static constexpr int kFixedColumns = 2;
    static constexpr int kFooterRows = 5;

    explicit TrendModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setTable(draws::TrendTable table);
    const draws::TrendTable& table() const { return m_table; }
    void setShowOmissions(bool on);
    bool showOmissions() const { return m_showOmissions; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    draws::TrendTable m_table;
    bool m_showOmissions = true;
};

// Hit cells as coloured marks with their value; a badge when a die came
// twice or three times; footer rows on a grey ground.
class TrendDelegate final : public QStyledItemDelegate {
public:
    // Space kept between a hit's mark and its cell.
    static constexpr int kMarkInset = 2;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// Draw rows of the trend chart with an optional line through the 和值 hits,
// as web charts draw. Its model lists the draw rows of `trend` in their order.
class TrendView final : public QTableView {
public:
    explicit TrendView(QWidget* parent = nullptr);
    void setTrend(const TrendModel* trend) { m_trend = trend; }
    void setSumLine(bool on);
    bool sumLine() const { return m_sumLine; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TrendModel* m_trend = nullptr;
    bool m_sumLine = false;
};

}  // namespace quorsa::app
