#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "draws/plan_board.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace quorsa::platform {
class MessageSink;
class PlanTextBox;
}  // namespace quorsa::platform

namespace quorsa::app {

class HitRateChart;

// The board's rows as the table shows them. The notice column is a check box.
class PlanBoardModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Name = 0,
        Periods,
        PendingPeriods,
        Prediction,
        Marks,
        Streak,
        LongestHits,
        LongestMisses,
        Lines,
        Hits,
        HitRate,
        ChanceRate,
        PValue,
        HolmP,
        Verdict,
        Notify,
        ColumnCount
    };

    // `changed` runs when a notice choice changed, so it can be kept.
    PlanBoardModel(draws::PlanBoard& board, std::function<void()> changed,
                   QObject* parent = nullptr);

    // Reads the board again.
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    draws::PlanBoard& m_board;
    std::function<void()> m_changed;
    std::vector<draws::BoardRow> m_rows;
};

// The board's cells, drawn fast enough to repaint every draw: texts laid out
// once and kept, and the last ten results as round marks (red 中, grey 挂)
// from two pictures made once.
class BoardDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const QPixmap& markPicture(bool hit, int side, qreal ratio) const;
    const QStaticText& laidOut(const QString& text, const QFont& font) const;

    mutable QPixmap m_hit;
    mutable QPixmap m_miss;
    mutable QHash<QString, QStaticText> m_texts;
    mutable QHash<QString, QStaticText> m_boldTexts;
};

// One plan of the board opened: its plan text and its running hit rate.
class PlanDetailWindow final : public QWidget {
    Q_OBJECT
public:
    PlanDetailWindow(platform::MessageSink& messages, QWidget* parent = nullptr);

    void showPlan(const draws::PlanBoard& board, std::size_t index);
    const draws::BoardPlan& plan() const { return m_plan; }
    platform::PlanTextBox* planTextBox() const { return m_text; }
    HitRateChart* chart() const { return m_chart; }
    // Empty on success, else why not.
    QString exportPng(const QString& path);

private:
    platform::MessageSink& m_messages;
    draws::BoardPlan m_plan;
    QLabel* m_figures = nullptr;
    platform::PlanTextBox* m_text = nullptr;
    HitRateChart* m_chart = nullptr;
};

// The plan board beside the main window: several plans followed live, each
// with its streaks and its verdict against chance, adjusted for how many
// are watched. Not modal; a view of the board, which lives without it.
class PlanBoardWindow final : public QWidget {
    Q_OBJECT
public:
    // `changed` runs when plans were added or removed or a notice choice
    // changed; export failures are told through `messages`.
    PlanBoardWindow(draws::PlanBoard& board, platform::MessageSink& messages,
                    std::function<void()> changed, QWidget* parent = nullptr);

    void open();
    // The board's figures changed (new draws): the rows, the sentence and an
    // opened plan follow.
    void refresh();

    // What the buttons do; false (the reason shown under the table) when
    // nothing was added or removed.
    bool addKind(const QString& kind, int periods);
    bool addFormula(const QString& text);
    bool removeRow(int row);
    void openRow(int row);
    // The rows shown as CSV. Empty on success, else why not.
    QString exportCsv(const QString& path);

    PlanBoardModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* problemLabel() const { return m_problem; }
    QComboBox* kindBox() const { return m_kinds; }
    QSpinBox* periodsBox() const { return m_periods; }
    QPlainTextEdit* formulaBox() const { return m_formula; }
    PlanDetailWindow* detail() const { return m_detail; }

private:
    void build();
    void afterChange(const draws::BoardChange& change);
    void showProblem(const QString& text);
    std::optional<std::size_t> indexOf(const draws::BoardPlan& choice) const;
    void chooseCsvFile();

    draws::PlanBoard& m_board;
    platform::MessageSink& m_messages;
    std::function<void()> m_changed;
    PlanBoardModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_problem = nullptr;
    QComboBox* m_kinds = nullptr;
    QSpinBox* m_periods = nullptr;
    QPlainTextEdit* m_formula = nullptr;
    PlanDetailWindow* m_detail = nullptr;
};

}  // namespace quorsa::app
