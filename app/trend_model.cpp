/*
 * Presents a draws::TrendTable as a flat table model: one row per draw followed by kFooterRows
 * footer rows of per-column statistics, and kFixedColumns leading columns followed by one column
 * per draws::trendColumns() entry. Custom roles tell views whether a cell is a footer, how many
 * hits it holds and its group. TrendDelegate paints hits as coloured marks from these roles, and
 * TrendView draws a line through each row's sum cell over the painted table. A new table resets
 * the model, while toggling omissions only signals changed data.
 */
#include "app/trend_model.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace quorsa::app {
namespace {

QString qs(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Indexed by footer row, in the order the statistics switch in data uses.
const char* const kFooterNames[TrendModel::kFooterRows] = {"出现次数", "平均遗漏", "最大遗漏",
                                                           "最大连出", "当前遗漏"};

const char* groupName(draws::TrendGroup group) {
    switch (group) {
        case draws::TrendGroup::Dice: return "号码分布";
        case draws::TrendGroup::Sum: return "和值";
        case draws::TrendGroup::Size: return "大小";
        case draws::TrendGroup::Parity: return "单双";
        case draws::TrendGroup::Shape: return "形态";
    }
    return "";
}

QColor groupColour(draws::TrendGroup group) {
    switch (group) {
        case draws::TrendGroup::Dice: return QColor(0xd9, 0x3a, 0x3a);
        case draws::TrendGroup::Sum: return QColor(0x2f, 0x6f, 0xd1);
        case draws::TrendGroup::Size: return QColor(0xe0, 0x8a, 0x1e);
        case draws::TrendGroup::Parity: return QColor(0x3a, 0x9a, 0x4a);
        case draws::TrendGroup::Shape: return QColor(0x8a, 0x4f, 0xc2);
    }
    return Qt::gray;
}

}  // namespace

void TrendModel::setTable(draws::TrendTable table) {
    // A reset rather than row inserts, since every row, statistic and column width may change;
    // TrendChart refits on the reset.
    beginResetModel();
    m_table = std::move(table);
    endResetModel();
}

void TrendModel::setShowOmissions(bool on) {
    if (on == m_showOmissions)
        return;
    m_showOmissions = on;
    // Only the counted cells of draw rows change; with no draws there is nothing to signal.
    if (!m_table.rows.empty())
        emit dataChanged(index(0, kFixedColumns), index(int(m_table.rows.size()) - 1, columnCount() - 1));
}

int TrendModel::rowCount(const QModelIndex& parent) const {
    // An empty table still has kFooterRows rows, so the footer views always show their names.
    return parent.isValid() ? 0 : int(m_table.rows.size()) + kFooterRows;
}

int TrendModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFixedColumns + int(draws::trendColumns().size());
}

QVariant TrendModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    const int drawRows = int(m_table.rows.size());
    const auto& columns = draws::trendColumns();
    const bool counted = column >= kFixedColumns;
    const std::size_t c = counted ? std::size_t(column - kFixedColumns) : 0;
    // Answers for every row of a counted column, footer rows included.
    if (role == GroupRole && counted)
        return int(columns[c].group);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);

    if (row >= drawRows) {
        // E.g. with 30 draws, row 32 is footer 2.
        const int footer = row - drawRows;
        if (role == FooterRole)
            return footer;
        if (role != Qt::DisplayRole)
            return {};
        if (column == 0)
            return QString::fromUtf8(kFooterNames[footer]);
        // A table never built has no statistics yet.
        if (!counted || c >= m_table.columns.size())
            return {};
        const draws::ColumnStatistics& s = m_table.columns[c];
        switch (footer) {
            case 0: return qlonglong(s.appearances);
            // Rounded to nearest, halves away from zero: 2.5 shows as 3.
            case 1: return qlonglong(std::llround(s.averageOmission));
            case 2: return qlonglong(s.maxOmission);
            case 3: return qlonglong(s.maxStreak);
            default: return qlonglong(s.currentOmission);
        }
    }

    const draws::TrendRow& r = m_table.rows[std::size_t(row)];
    if (role == HitRole)
        return counted ? r.hits[c] : 0;
    if (role != Qt::DisplayRole)
        return {};
    if (column == 0)
        return qs(r.draw.fullIssue());
    if (column == 1)
        return qs(r.draw.numbers);
    if (r.hits[c] > 0) {
        // The mark shows what came: the die, the sum, the size or shape.
        if (columns[c].group == draws::TrendGroup::Shape)
            return qs(columns[c].label).left(2);
        return qs(columns[c].label);
    }
    // A counted cell without a hit shows its omission count only when switched on; otherwise it
    // stays empty and width fitting skips it.
    return m_showOmissions ? QVariant(r.omissions[c]) : QVariant();
}

QVariant TrendModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    const auto& columns = draws::trendColumns();
    if (role == Qt::DisplayRole) {
        if (section == 0)
            return QStringLiteral("期号");
        if (section == 1)
            return QStringLiteral("开奖号码");
        return qs(columns[std::size_t(section - kFixedColumns)].label);
    }
    // Serves both the tool tip and TrendHeader's group row; the fixed columns give none, so their
    // labels fill the header's full height.
    if ((role == Qt::ToolTipRole || role == GroupNameRole) && section >= kFixedColumns)
        return QString::fromUtf8(groupName(columns[std::size_t(section - kFixedColumns)].group));
    return {};
}

void TrendDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const QVariant footer = index.data(TrendModel::FooterRole);
    const int hits = index.data(TrendModel::HitRole).toInt();
    // Footer cells get a grey background and then the standard paint below, keeping the normal
    // text colour.
    if (footer.isValid()) {
        painter->fillRect(option.rect, QColor(0xee, 0xee, 0xee));
    } else if (hits > 0) {
        const auto group = draws::TrendGroup(index.data(TrendModel::GroupRole).toInt());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(groupColour(group));
        const QRect mark =
            option.rect.adjusted(kMarkInset, kMarkInset, -kMarkInset, -kMarkInset);
        // Dice and sum hits get a circle with the mark's shorter side, centred: a 30 × 18 mark
        // gives an 18 px circle; other groups get a rounded rectangle filling the mark.
        if (group == draws::TrendGroup::Dice || group == draws::TrendGroup::Sum) {
            const int side = std::min(mark.width(), mark.height());
            painter->drawEllipse(QRect(0, 0, side, side).translated(
                mark.center() - QPoint(side / 2, side / 2)));
        } else {
            painter->drawRoundedRect(mark, 3, 3);
        }
        painter->setPen(Qt::white);
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->drawText(mark, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        // A 10 px dark badge in the cell's top-right corner holds the count.
        if (hits > 1) {
            // How often the die came, in a small badge at the corner.
            const QRect badge(option.rect.right() - 9, option.rect.top(), 10, 10);
            painter->setBrush(QColor(0x20, 0x20, 0x20));
            painter->setPen(Qt::NoPen);
            painter->drawEllipse(badge);
            QFont small = option.font;
            small.setPixelSize(8);
            painter->setFont(small);
            painter->setPen(Qt::white);
            painter->drawText(badge, Qt::AlignCenter, QString::number(hits));
        }
        painter->restore();
        return;
    }
    QStyleOptionViewItem grey = option;
    // Counted draw cells without a hit, the omission figures, are painted light grey.
    if (index.column() >= TrendModel::kFixedColumns && !footer.isValid())
        grey.palette.setColor(QPalette::Text, QColor(0xaa, 0xaa, 0xaa));
    QStyledItemDelegate::paint(painter, grey, index);
}

TrendView::TrendView(QWidget* parent) : QTableView(parent) {}

void TrendView::setSumLine(bool on) {
    m_sumLine = on;
    viewport()->update();
}

void TrendView::paintEvent(QPaintEvent* event) {
    // Painted after the table, so the line lies over the marks.
    QTableView::paintEvent(event);
    if (!m_sumLine || m_trend == nullptr || model() == nullptr)
        return;
    QPainterPath path;
    bool started = false;
    const int firstSum = TrendModel::kFixedColumns + 6;
    const auto& rows = m_trend->table().rows;
    for (std::size_t r = 0; r < rows.size() && int(r) < model()->rowCount(); ++r) {
        const draws::TrendRow& row = rows[r];
        // A sum s sits in column firstSum + s - 3, e.g. sum 10 is column kFixedColumns + 13.
        const QRect cell = visualRect(model()->index(int(r), firstSum + row.sum - 3));
        // Cells without a valid rect are skipped, and the line joins the neighbouring ones.
        if (!cell.isValid())
            continue;
        const QPointF centre = QRectF(cell).center();
        started ? path.lineTo(centre) : path.moveTo(centre);
        started = true;
    }
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    // The sum group's blue, partly transparent.
    painter.setPen(QPen(QColor(0x2f, 0x6f, 0xd1, 160), 1.5));
    painter.drawPath(path);
}

}  // namespace quorsa::app
