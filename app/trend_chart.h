#pragma once

#include <QFrame>
#include <QHeaderView>

#include "draws/trend_table.h"

class QScrollBar;
class QSortFilterProxyModel;
class QSpacerItem;
class QTableView;

namespace quorsa::app {

class TrendModel;
class TrendView;

// Column headers in two rows: the group (号码分布, 和值, 大小, 单双, 形态)
// across its columns above each column's own label; a column without a group
// has its label across both rows.
class TrendHeader final : public QHeaderView {
public:
    explicit TrendHeader(QWidget* parent = nullptr);
    // Widths the labels take in this header's font and style.
    int labelWidth(int section) const;
    int groupLabelWidth(const QString& group) const;

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// The trend chart as players read it: columns as wide as their widest figure,
// 期号 and 开奖号码 in place while the counted columns scroll sideways, and the
// footer rows always at the bottom. Four views share the model: the frozen
// and the scrolling part of the draw rows, and of the footer rows below them;
// one pair of scroll bars moves them together. Only the scrolling draw rows
// take focus, and Tab leaves them.
class TrendChart final : public QFrame {
    Q_OBJECT
public:
    explicit TrendChart(QWidget* parent = nullptr);

    void setTable(draws::TrendTable table);
    void setShowOmissions(bool on);
    void setSumLine(bool on);
    // The newest draw, the last row, into view, and kept there as the rows
    // change until the player scrolls away.
    void scrollToNewest();

    TrendModel* model() const { return m_model; }
    TrendView* bodyView() const { return m_body; }
    QTableView* frozenView() const { return m_frozen; }
    QTableView* footerView() const { return m_footer; }
    QTableView* frozenFooterView() const { return m_frozenFooter; }
    QScrollBar* horizontalBar() const { return m_hbar; }
    QScrollBar* verticalBar() const { return m_vbar; }

    // Wide enough for every column.
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void linkScrollBars();
    void shapeViews();
    void fitColumns();

    TrendModel* m_model = nullptr;
    QSortFilterProxyModel* m_drawRows = nullptr;
    QSortFilterProxyModel* m_footerRows = nullptr;
    TrendView* m_body = nullptr;
    QTableView* m_frozen = nullptr;
    QTableView* m_footer = nullptr;
    QTableView* m_frozenFooter = nullptr;
    QScrollBar* m_hbar = nullptr;
    QScrollBar* m_vbar = nullptr;
    QSpacerItem* m_vbarTop = nullptr;
    QFrame* m_divider = nullptr;
    bool m_atNewest = true;
};

}  // namespace quorsa::app
