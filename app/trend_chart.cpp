/*
 * Lays the trend model out as four table views in a grid: the frozen and scrolling halves of the
 * draw rows on top, the same two halves of the footer rows below, each fed by a RowFilter over one
 * TrendModel. shapeViews hides each column in one half of each pair, fitColumns measures every
 * cell and header and gives all four views the same widths and row height, and linkScrollBars ties
 * the views' own hidden bars to one visible pair. shapeViews and fitColumns run again on each
 * model reset; fitColumns also runs on data, font and style changes. TrendHeader paints a group's
 * name once across its columns above their own labels.
 */
#include "app/trend_chart.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QHash>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyleOptionHeader>
#include <QTableView>
#include <algorithm>
#include <vector>

#include "app/trend_model.h"

namespace quorsa::app {
namespace {

// The draw rows or the footer rows of the trend model, in its order.
class RowFilter final : public QSortFilterProxyModel {
public:
    RowFilter(const TrendModel& trend, bool footer, QObject* parent)
        : QSortFilterProxyModel(parent), m_trend(trend), m_footer(footer) {
        setSourceModel(const_cast<TrendModel*>(&trend));
    }

protected:
    // With 30 draws, source rows 0 to 29 go to the draw filter and rows from 30 on to the footer
    // filter.
    bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override {
        const bool footerRow = sourceRow >= int(m_trend.table().rows.size());
        return footerRow == m_footer;
    }

private:
    const TrendModel& m_trend;
    const bool m_footer;
};

// Empty for the fixed columns, for which the model gives no group name.
QString groupOf(const QAbstractItemModel* model, int section) {
    return model->headerData(section, Qt::Horizontal, TrendModel::GroupNameRole).toString();
}

// A thin line between the frozen and the scrolling part, or between the draw
// and the footer rows.
QFrame* divider(QFrame::Shape shape, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Keeps `follower` where `leader` is, both ways.
void follow(QScrollBar* leader, QScrollBar* follower) {
    // Two-way links don't loop, because setValue emits valueChanged only when the value really
    // changes.
    QObject::connect(leader, &QScrollBar::valueChanged, follower, &QScrollBar::setValue);
    QObject::connect(follower, &QScrollBar::valueChanged, leader, &QScrollBar::setValue);
    // When the follower's own range changes, e.g. the frozen view's content height shifts and its
    // value is clamped, it is pulled back to the leader's position.
    QObject::connect(follower, &QScrollBar::rangeChanged, leader,
                     [leader, follower] { follower->setValue(leader->value()); });
}

}  // namespace

TrendHeader::TrendHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // Not clickable or highlighted, since the chart neither sorts nor selects; a minimum of 1 lets
    // fitColumns set any width it measures.
    setSectionsClickable(false);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    setMinimumSectionSize(1);
}

int TrendHeader::labelWidth(int section) const {
    // The base class's width for the label alone, in this header's font and style.
    return QHeaderView::sectionSizeFromContents(section).width();
}

// Sized as the style would size a header cell holding the group's name, so the spanning cell can
// fit it.
int TrendHeader::groupLabelWidth(const QString& group) const {
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.text = group;
    const QSize text = fontMetrics().size(0, group);
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, text, this).width();
}

QSize TrendHeader::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    // The doubled height leaves a row for the group name above the labels; a section without a
    // group uses both rows for its label.
    size.setHeight(2 * size.height());
    return size;
}

void TrendHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const QString group = model() ? groupOf(model(), logicalIndex) : QString();
    // An invalid rect or no group: the base class paints the label over the full height.
    if (!rect.isValid() || group.isEmpty()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    const int half = rect.height() / 2;
    QHeaderView::paintSection(painter, rect.adjusted(0, half, 0, 0), logicalIndex);

    // Every column paints its own slice of the group's cell, so the name sits
    // centred over the whole group wherever the view is scrolled.
    int first = logicalIndex;
    // Walks over neighbours of the same group and stops at hidden sections, so in the frozen
    // header, where the counted columns are hidden, a group never reaches into it.
    while (first > 0 && !isSectionHidden(first - 1) && groupOf(model(), first - 1) == group)
        --first;
    int last = logicalIndex;
    while (last + 1 < count() && !isSectionHidden(last + 1) && groupOf(model(), last + 1) == group)
        ++last;
    // With a group on columns 2 to 7, each 30 px, and column 2 scrolled to x = -10: left = -10,
    // right = 170, so the group cell is 180 px wide, and painting column 4 draws only its own 30
    // px slice through the clip below.
    const int left = sectionViewportPosition(first);
    const int right = sectionViewportPosition(last) + sectionSize(last);
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = QRect(left, rect.top(), right - left, half);
    opt.section = first;
    opt.text = group;
    opt.textAlignment = Qt::AlignCenter;
    opt.position = QStyleOptionHeader::Middle;
    painter->save();
    painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), half), Qt::IntersectClip);
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
}

TrendChart::TrendChart(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("trendChart"));
    setFrameShape(QFrame::StyledPanel);
    m_model = new TrendModel(this);
    // Each upper view uses the draw filter and each lower one the footer filter, so rows line up
    // across each pair.
    m_drawRows = new RowFilter(*m_model, false, this);
    m_footerRows = new RowFilter(*m_model, true, this);
    m_body = new TrendView(this);
    m_body->setTrend(m_model);
    m_frozen = new QTableView(this);
    m_footer = new QTableView(this);
    m_frozenFooter = new QTableView(this);
    m_body->setObjectName(QStringLiteral("trendRows"));
    m_frozen->setObjectName(QStringLiteral("trendFrozenRows"));
    m_footer->setObjectName(QStringLiteral("trendFooter"));
    m_frozenFooter->setObjectName(QStringLiteral("trendFrozenFooter"));
    for (QTableView* view :
         {static_cast<QTableView*>(m_body), m_frozen, m_footer, m_frozenFooter}) {
        const bool footer = view == m_footer || view == m_frozenFooter;
        // Footer views keep the plain header but hide it; only the upper views show the two-row
        // header.
        if (!footer)
            view->setHorizontalHeader(new TrendHeader(view));
        view->setModel(footer ? m_footerRows : m_drawRows);
        view->setItemDelegate(new TrendDelegate(view));
        view->horizontalHeader()->setVisible(!footer);
        view->horizontalHeader()->setMinimumSectionSize(1);
        view->verticalHeader()->hide();
        view->verticalHeader()->setMinimumSectionSize(1);
        view->setSelectionMode(QAbstractItemView::NoSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // The views' own bars stay off; m_hbar and m_vbar are the ones shown and move them through
        // linkScrollBars.
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setWordWrap(false);
        view->setCornerButtonEnabled(false);
        view->setTabKeyNavigation(false);
        view->setFocusPolicy(Qt::NoFocus);
    }
    // The draw rows take focus for the arrow keys; Tab moves on.
    m_body->setFocusPolicy(Qt::StrongFocus);

    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {m_hbar, m_vbar}) {
        QSizePolicy policy = bar->sizePolicy();
        // Hidden bars keep their space, so the grid does not shift as they appear and vanish.
        policy.setRetainSizeWhenHidden(true);
        bar->setSizePolicy(policy);
        bar->setFocusPolicy(Qt::NoFocus);
    }
    auto* vbarColumn = new QVBoxLayout;
    vbarColumn->setContentsMargins(0, 0, 0, 0);
    vbarColumn->setSpacing(0);
    // Given the header height in fitColumns, so the vertical bar runs beside the draw rows only.
    m_vbarTop = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    vbarColumn->addItem(m_vbarTop);
    vbarColumn->addWidget(m_vbar, 1);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(m_frozen, 0, 0);
    m_divider = divider(QFrame::VLine, this);
    // The vertical divider spans the draw rows, the horizontal dividers and the footer rows.
    grid->addWidget(m_divider, 0, 1, 3, 1);
    grid->addWidget(m_body, 0, 2);
    grid->addLayout(vbarColumn, 0, 3);
    grid->addWidget(divider(QFrame::HLine, this), 1, 0);
    grid->addWidget(divider(QFrame::HLine, this), 1, 2);
    grid->addWidget(m_frozenFooter, 2, 0);
    grid->addWidget(m_footer, 2, 2);
    grid->addWidget(m_hbar, 3, 2);
    // Only the draw rows and the scrolling column stretch; the frozen width and footer height are
    // fixed in fitColumns.
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(2, 1);

    linkScrollBars();
    // After the views: they have taken the new rows when this runs.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        shapeViews();
        fitColumns();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { fitColumns(); });
    // Run once up front for the empty model, which already has its footer rows.
    shapeViews();
    fitColumns();
}

void TrendChart::setTable(draws::TrendTable table) {
    m_model->setTable(std::move(table));
}

void TrendChart::setShowOmissions(bool on) {
    m_model->setShowOmissions(on);
}

void TrendChart::setSumLine(bool on) {
    m_body->setSumLine(on);
}

void TrendChart::scrollToNewest() {
    // Together with the range handler in linkScrollBars, this keeps later range changes pinned to
    // the bottom.
    m_atNewest = true;
    m_body->scrollToBottom();
}

QSize TrendChart::sizeHint() const {
    // E.g. frame 1, frozen 120, divider 1, bar 15 and visible counted columns of 600 in all give 2
    // + 120 + 1 + 15 + 600 = 738; the height is the frame's own.
    int width = 2 * frameWidth() + m_frozen->width() + m_divider->sizeHint().width() +
                m_vbar->sizeHint().width();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (!m_body->isColumnHidden(c))
            width += m_body->columnWidth(c);
    }
    return {width, QFrame::sizeHint().height()};
}

void TrendChart::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // Both change text metrics, so widths and row height are measured again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitColumns();
}

void TrendChart::linkScrollBars() {
    // The body's bars lead: the visible bars, the footer's horizontal bar and the frozen view's
    // vertical bar all follow them.
    QScrollBar* across = m_body->horizontalScrollBar();
    QScrollBar* down = m_body->verticalScrollBar();
    follow(across, m_hbar);
    follow(across, m_footer->horizontalScrollBar());
    follow(down, m_vbar);
    follow(down, m_frozen->verticalScrollBar());
    // The views set their bars' ranges as they lay out; the visible bars copy them.
    for (auto [from, to] : {std::pair{across, m_hbar}, std::pair{down, m_vbar}}) {
        connect(from, &QScrollBar::rangeChanged, to, [from, to](int min, int max) {
            to->setRange(min, max);
            to->setPageStep(from->pageStep());
            to->setSingleStep(from->singleStep());
            to->setValue(from->value());
            // Shown only when there is something to scroll; a 0 to 0 range, e.g. every column
            // fitting, hides the bar.
            to->setVisible(max > min);
        });
    }
    // At the newest row the chart stays there as rows come and the view
    // grows or shrinks; scrolled up, it stays where the player put it.
    connect(down, &QScrollBar::rangeChanged, this, [this, down](int, int max) {
        if (m_atNewest)
            down->setValue(max);
    });
    // Reaching the bottom by hand turns pinning back on; any position short of the maximum turns
    // it off.
    connect(down, &QScrollBar::valueChanged, this,
            [this, down](int value) { m_atNewest = value >= down->maximum(); });
    // Hidden until the first range arrives.
    m_hbar->hide();
    m_vbar->hide();
}

void TrendChart::shapeViews() {
    const int columns = m_model->columnCount();
    // Each column is shown in just one half of each pair: the first kFixedColumns in the frozen
    // views, the rest in the scrolling ones.
    for (int c = 0; c < columns; ++c) {
        const bool frozen = c < TrendModel::kFixedColumns;
        m_frozen->setColumnHidden(c, !frozen);
        m_frozenFooter->setColumnHidden(c, !frozen);
        m_body->setColumnHidden(c, frozen);
        m_footer->setColumnHidden(c, frozen);
    }
    // A footer row's name stands across 期号 and 开奖号码.
    m_frozenFooter->clearSpans();
    for (int r = 0; r < m_footerRows->rowCount(); ++r)
        m_frozenFooter->setSpan(r, 0, 1, TrendModel::kFixedColumns);
}

void TrendChart::fitColumns() {
    // Measured as the views paint: their font, bold inside a hit's mark, the
    // style's text margins, and one pixel for the grid line.
    const QFont plain = m_body->font();
    QFont bold = plain;
    bold.setBold(true);
    const QFontMetrics plainMetrics(plain);
    const QFontMetrics boldMetrics(bold);
    const int textMargin =
        m_body->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_body) + 1;
    // E.g. a focus frame margin of 2 makes textMargin 3; with kMarkInset no larger, padding = 2 ×
    // 3 + 1 + 4 = 11.
    const int padding = 2 * std::max(textMargin, TrendDelegate::kMarkInset) + 1 + 4;
    QHash<QString, int> plainWidths;
    QHash<QString, int> boldWidths;
    // Cached by text and weight, since many cells repeat the same figures.
    const auto widthOf = [&](const QString& text, bool hit) {
        QHash<QString, int>& cache = hit ? boldWidths : plainWidths;
        auto found = cache.constFind(text);
        if (found == cache.constEnd())
            found = cache.insert(text, (hit ? boldMetrics : plainMetrics).horizontalAdvance(text));
        return *found;
    };

    const int columns = m_model->columnCount();
    std::vector<int> widths(std::size_t(columns), 0);
    for (int r = 0; r < m_model->rowCount(); ++r) {
        for (int c = 0; c < columns; ++c) {
            const QModelIndex index = m_model->index(r, c);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            // Hit cells are measured bold, as the delegate draws them.
            const bool hit = index.data(TrendModel::HitRole).toInt() > 0;
            widths[std::size_t(c)] = std::max(widths[std::size_t(c)], widthOf(text, hit));
        }
    }
    auto* header = static_cast<TrendHeader*>(m_body->horizontalHeader());
    for (int c = 0; c < columns; ++c) {
        int& w = widths[std::size_t(c)];
        // The line-height term keeps a one-figure column at least that wide, so a hit's circle,
        // whose side is the shorter of width and height, is not squeezed.
        w = std::max({w + padding, header->labelWidth(c) + 1, plainMetrics.height() + padding});
    }
    // Columns of one group share the width of the widest, and together hold
    // the group's name.
    for (int first = TrendModel::kFixedColumns; first < columns;) {
        const QString group = groupOf(m_model, first);
        int last = first;
        while (last + 1 < columns && groupOf(m_model, last + 1) == group)
            ++last;
        const int n = last - first + 1;
        int w = *std::max_element(widths.begin() + first, widths.begin() + last + 1);
        const int nameWidth = header->groupLabelWidth(group) + 1;
        if (w * n < nameWidth)
            w = (nameWidth + n - 1) / n;
        std::fill(widths.begin() + first, widths.begin() + last + 1, w);
        first = last + 1;
    }

    // At least 22 px, or the taller font's height plus 6.
    const int rowHeight = std::max(22, std::max(plainMetrics.height(), boldMetrics.height()) + 6);
    for (QTableView* view :
         {static_cast<QTableView*>(m_body), m_frozen, m_footer, m_frozenFooter}) {
        view->verticalHeader()->setDefaultSectionSize(rowHeight);
        for (int c = 0; c < columns; ++c)
            view->setColumnWidth(c, widths[std::size_t(c)]);
    }
    // The frozen views take the summed width of columns 0 and 1.
    const int frozenWidth = widths[0] + widths[1];
    m_frozen->setFixedWidth(frozenWidth);
    m_frozenFooter->setFixedWidth(frozenWidth);
    // Fixed so every footer row shows without scrolling.
    const int footerHeight = TrendModel::kFooterRows * rowHeight;
    m_footer->setFixedHeight(footerHeight);
    m_frozenFooter->setFixedHeight(footerHeight);
    // Both upper headers take the taller hint, so the frozen and scrolling rows start at the same
    // height.
    const int headerHeight = std::max(m_body->horizontalHeader()->sizeHint().height(),
                                      m_frozen->horizontalHeader()->sizeHint().height());
    m_body->horizontalHeader()->setMinimumHeight(headerHeight);
    m_frozen->horizontalHeader()->setMinimumHeight(headerHeight);
    m_vbarTop->changeSize(0, headerHeight, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Invalidating and updateGeometry make the layout and the parents pick up the new fixed sizes
    // and sizeHint.
    if (layout())
        layout()->invalidate();
    updateGeometry();
}

}  // namespace quorsa::app
