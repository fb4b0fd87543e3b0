/*
 * Keeps its own list of draws, newest first, shows a chosen range of them as a trend chart, and
 * judges a plan over that same range. open() fills the list once, from the fetch callback or else
 * from the held history; followHistory() later merges in whatever the history has gained.
 * refresh() cuts the range, reverses it into the chart and calls showAnalysis(). showAnalysis()
 * reads the plan kind or the formula, runs draws::analysePlan, and shows either the error box or
 * the verdict, the figures and the hit-rate chart. The period count tracks the main window through
 * followMainPeriods() until the player sets one in the spin box, which clears the follow switch.
 */
#include "app/analysis_window.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <algorithm>

#include "app/export_files.h"
#include "app/hit_rate_chart.h"
#include "app/trend_chart.h"
#include "app/trend_model.h"
#include "draws/csv_text.h"
#include "draws/draw_history.h"
#include "draws/trend_csv.h"
#include "plan/hit_statistics.h"
#include "plan/issue_number.h"
#include "plan/recognisers.h"
#include "platform/messages.h"

namespace quorsa::app {
namespace {

// A formula the engine builds plans from: shown as the example to follow.
constexpr std::string_view kFormulaExample = "<我的计划>\n[3]\n和值单双 和值大小";

// Uses the view's explicit length, so the text need not end in a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Takes a fraction from 0 to 1 and gives two decimals, so 0.4567 becomes "45.67%".
QString percent(double rate) {
    return QString::number(rate * 100, 'f', 2) + QLatin1Char('%');
}

}  // namespace

AnalysisWindow::AnalysisWindow(Sources sources, QWidget* parent)
    : QWidget(parent, Qt::Window), m_s(std::move(sources)) {
    setObjectName(QStringLiteral("AnalysisWindow"));
    setWindowTitle(QStringLiteral("走势分析"));
    // Only 1 to 3 is taken, the same as the spin box range; 0 or 4 falls back to 3.
    m_mainPeriods = m_s.periods >= 1 && m_s.periods <= 3 ? m_s.periods : 3;
    resize(1100, 720);
    // The widgets must exist before open(), followHistory() or followMainPeriods() run, since
    // those read the range box, the spin box and the charts.
    build();
}

void AnalysisWindow::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    // The range serves both tabs: the chart shows it, the verdict judges it.
    auto* bar = new QHBoxLayout;
    m_range = new QComboBox(this);
    m_range->setObjectName(QStringLiteral("range"));
    m_range->addItems({QStringLiteral("近30期"), QStringLiteral("近50期"),
                       QStringLiteral("近100期"), QStringLiteral("今日"),
                       QStringLiteral("全部（最多%1期）").arg(kFetchCount)});
    // Indices are read as the Range enum, so the items must stay in the order Last30, Last50,
    // Last100, Today, All.
    m_range->setCurrentIndex(Last100);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("drawCount"));
    auto* rangeLabel = new QLabel(QStringLiteral("范围(&R)："), this);
    rangeLabel->setBuddy(m_range);
    bar->addWidget(rangeLabel);
    bar->addWidget(m_range);
    bar->addWidget(m_count);
    bar->addStretch();
    layout->addLayout(bar);

    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs, 1);

    auto* trendPage = new QWidget(this);
    auto* trendLayout = new QVBoxLayout(trendPage);
    trendLayout->setContentsMargins(4, 4, 4, 4);
    auto* trendBar = new QHBoxLayout;
    m_omissions = new QCheckBox(QStringLiteral("显示遗漏"), trendPage);
    m_omissions->setChecked(true);
    m_sumLine = new QCheckBox(QStringLiteral("和值连线"), trendPage);
    trendBar->addWidget(m_omissions);
    trendBar->addWidget(m_sumLine);
    trendBar->addStretch();
    trendLayout->addLayout(trendBar);
    m_trend = new TrendChart(trendPage);
    trendLayout->addWidget(m_trend, 1);
    // Made after the chart: Tab goes from the switches into the table first.
    auto* trendCsv = new QPushButton(QStringLiteral("导出CSV"), trendPage);
    trendCsv->setObjectName(QStringLiteral("exportTrendCsv"));
    auto* trendPng = new QPushButton(QStringLiteral("导出走势图PNG"), trendPage);
    trendPng->setObjectName(QStringLiteral("exportTrendPng"));
    trendBar->addWidget(trendCsv);
    trendBar->addWidget(trendPng);
    m_tabs->addTab(trendPage, QStringLiteral("走势图"));
    m_tabs->addTab(buildPlanPage(), QStringLiteral("计划分析"));

    // A new range redraws the chart from its newest row and judges the plan again over the new
    // draws.
    connect(m_range, &QComboBox::currentIndexChanged, this, [this] { refresh(true); });
    // The two switches change only how the chart draws the table it already has, so they do not
    // call refresh().
    connect(m_omissions, &QCheckBox::toggled, m_trend, &TrendChart::setShowOmissions);
    connect(m_sumLine, &QCheckBox::toggled, m_trend, &TrendChart::setSumLine);
    connect(trendCsv, &QPushButton::clicked, this, [this] {
        exportWith(QStringLiteral("导出走势图CSV"), QStringLiteral("走势图.csv"),
                   QStringLiteral("CSV 文件 (*.csv)"), &AnalysisWindow::exportTrendCsv);
    });
    connect(trendPng, &QPushButton::clicked, this, [this] {
        exportWith(QStringLiteral("导出走势图"), QStringLiteral("走势图.png"),
                   QStringLiteral("PNG 图片 (*.png)"), &AnalysisWindow::exportTrendPng);
    });
}

QWidget* AnalysisWindow::buildPlanPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* form = new QGridLayout;
    layout->addLayout(form);

    m_byKind = new QRadioButton(QStringLiteral("计划类型(&K)"), page);
    m_byFormula = new QRadioButton(QStringLiteral("公式(&F)"), page);
    m_byKind->setChecked(true);

    m_planKind = new QComboBox(page);
    m_planKind->setObjectName(QStringLiteral("planKind"));
    m_planKind->setEditable(true);
    m_planKind->setInsertPolicy(QComboBox::NoInsert);
    // The example groups are flattened into one list, kept in the order they are given.
    for (const auto& kinds : plan::PlanRecognisers::diceKindExamples()) {
        for (const std::string& kind : kinds)
            m_planKind->addItem(qs(kind));
    }
    // The saved kind goes first when it is not among the examples. If it is empty or not found,
    // findText gives -1, and the max selects the first item instead.
    const QString own = qs(m_s.planKind);
    if (!own.isEmpty() && m_planKind->findText(own) < 0)
        m_planKind->insertItem(0, own);
    m_planKind->setCurrentIndex(std::max(0, m_planKind->findText(own)));
    // Lets every kind show without a scroll bar.
    m_planKind->setMaxVisibleItems(m_planKind->count());
    m_planKind->completer()->setCompletionMode(QCompleter::PopupCompletion);
    // With contains-matching, typing 定2码 offers every kind that holds it, not only kinds that
    // start with it.
    m_planKind->completer()->setFilterMode(Qt::MatchContains);
    m_planKind->setToolTip(
        QStringLiteral("选一种计划，或改写其中的数字，例如 个位定2码、独胆定4码"));

    m_periods = new QSpinBox(page);
    m_periods->setObjectName(QStringLiteral("periods"));
    m_periods->setRange(1, 3);
    m_periods->setValue(m_mainPeriods);
    m_periods->setSuffix(QStringLiteral(" 期"));
    m_periods->setToolTip(QStringLiteral("每行计划跟几期"));
    auto* periodsLabel = new QLabel(QStringLiteral("期数(&P)："), page);
    periodsLabel->setBuddy(m_periods);
    m_follow = new QCheckBox(QStringLiteral("跟随主窗口"), page);
    m_follow->setObjectName(QStringLiteral("followMain"));
    m_follow->setChecked(true);
    m_follow->setToolTip(QStringLiteral("期数随主窗口的切换而变；在这里改期数就不再跟随"));
    auto* run = new QPushButton(QStringLiteral("分析(&A)"), page);
    run->setObjectName(QStringLiteral("analyse"));

    m_formula = new QPlainTextEdit(page);
    m_formula->setObjectName(QStringLiteral("formula"));
    // Tab moves focus instead of typing a tab into the formula.
    m_formula->setTabChangesFocus(true);
    m_formula->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_formula->setPlaceholderText(QStringLiteral("可写多行，Ctrl+Enter 分析，例如：\n") +
                                  qs(kFormulaExample));
    // The box is tall enough for five lines, plus both frame edges and 8 pixels.
    m_formula->setFixedHeight(m_formula->fontMetrics().lineSpacing() * 5 +
                              2 * m_formula->frameWidth() + 8);

    form->addWidget(m_byKind, 0, 0);
    form->addWidget(m_planKind, 0, 1);
    form->addWidget(periodsLabel, 0, 2);
    form->addWidget(m_periods, 0, 3);
    form->addWidget(m_follow, 0, 4);
    form->addWidget(run, 0, 5);
    form->addWidget(m_byFormula, 1, 0, Qt::AlignTop);
    form->addWidget(m_formula, 1, 1, 1, 5);
    form->setColumnStretch(1, 1);

    // Errors stand out: a warning icon and red text on a pale red ground.
    m_errorBox = new QWidget(page);
    m_errorBox->setObjectName(QStringLiteral("planErrorBox"));
    m_errorBox->setAutoFillBackground(true);
    QPalette errorPalette = m_errorBox->palette();
    errorPalette.setColor(QPalette::Window, QColor(0xfd, 0xec, 0xea));
    errorPalette.setColor(QPalette::WindowText, QColor(0xb7, 0x1c, 0x1c));
    m_errorBox->setPalette(errorPalette);
    auto* errorLayout = new QHBoxLayout(m_errorBox);
    auto* icon = new QLabel(m_errorBox);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()
                        ->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this)
                        .pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    m_error = new QLabel(m_errorBox);
    m_error->setObjectName(QStringLiteral("planError"));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text, so an engine message that holds "<" is shown as it stands.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    errorLayout->addWidget(icon);
    errorLayout->addWidget(m_error, 1);
    m_errorBox->hide();
    layout->addWidget(m_errorBox);

    m_verdict = new QLabel(page);
    m_verdict->setObjectName(QStringLiteral("verdict"));
    m_verdict->setWordWrap(true);
    QFont big = m_verdict->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    m_verdict->setFont(big);
    m_figures = new QLabel(page);
    m_figures->setWordWrap(true);
    m_figures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_chart = new HitRateChart(page);
    m_chart->setMinimumHeight(300);
    layout->addWidget(m_verdict);
    layout->addWidget(m_figures);
    layout->addWidget(m_chart, 1);
    // Holds the page's height when the chart is hidden.
    layout->addStretch();
    auto* pngBar = new QHBoxLayout;
    auto* ratePng = new QPushButton(QStringLiteral("导出命中率图PNG"), page);
    ratePng->setObjectName(QStringLiteral("exportHitRatePng"));
    pngBar->addStretch();
    pngBar->addWidget(ratePng);
    layout->addLayout(pngBar);
    connect(ratePng, &QPushButton::clicked, this, [this] {
        exportWith(QStringLiteral("导出命中率图"), QStringLiteral("命中率.png"),
                   QStringLiteral("PNG 图片 (*.png)"), &AnalysisWindow::exportHitRatePng);
    });

    connect(run, &QPushButton::clicked, this, [this] { showAnalysis(); });
    // Picking a kind from the list switches the source to the kind and judges it at once.
    connect(m_planKind, &QComboBox::activated, this, [this] {
        m_byKind->setChecked(true);
        showAnalysis();
    });
    connect(m_planKind->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        m_byKind->setChecked(true);
        showAnalysis();
    });
    // Typing only switches the source; the judging waits for Enter or a pick, not each keystroke.
    connect(m_planKind->lineEdit(), &QLineEdit::textEdited, m_byKind,
            [this] { m_byKind->setChecked(true); });
    // Only typing in a focused box switches the source. Text set by code, as in setPlanText(),
    // leaves the choice to that code.
    connect(m_formula, &QPlainTextEdit::textChanged, this, [this] {
        if (m_formula->hasFocus())
            m_byFormula->setChecked(true);
    });
    auto* analyseFormula = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Return")), m_formula);
    // Ctrl+Return acts only while the formula box has focus.
    analyseFormula->setContext(Qt::WidgetShortcut);
    connect(analyseFormula, &QShortcut::activated, this, [this] {
        m_byFormula->setChecked(true);
        showAnalysis();
    });
    // Clicking either source judges the plan with that source.
    for (QRadioButton* source : {m_byKind, m_byFormula})
        connect(source, &QRadioButton::clicked, this, [this] { showAnalysis(); });
    connect(m_periods, &QSpinBox::valueChanged, this, [this] {
        // The player's own count: the main window's no longer applies.
        if (m_follow->isChecked()) {
            // The switch is cleared with its signal blocked, so only the showAnalysis() below
            // runs.
            const QSignalBlocker quiet(m_follow);
            m_follow->setChecked(false);
        }
        showAnalysis();
    });
    connect(m_follow, &QCheckBox::toggled, this, [this](bool on) {
        // Only switching follow back on while the counts differ does anything. The spin box is set
        // quietly, so its handler does not clear follow again, and the plan is judged once.
        if (!on || m_periods->value() == m_mainPeriods)
            return;
        const QSignalBlocker quiet(m_periods);
        m_periods->setValue(m_mainPeriods);
        showAnalysis();
    });
    return page;
}

namespace {

// Keeps `from` newest first with each issue once: a draw out of order or twice
// would settle periods it does not belong to.
void appendOlder(draws::DrawHistory& to, const draws::DrawHistory& from) {
    for (const draws::DrawRecord& d : from) {
        // Records whose numbers give no dice are left out.
        if (!draws::diceOf(d.numbers))
            continue;
        // A draw is kept only when the last kept issue is newer, so a repeated issue, or one newer
        // than what is already kept, is dropped.
        if (to.empty() || plan::isNewerIssue(to.back().fullIssue(), d.fullIssue()))
            to.push_back(d);
    }
}

}  // namespace

void AnalysisWindow::open() {
    // Only the first open fetches; later opens just show the window.
    if (!m_fetched) {
        m_fetched = true;
        draws::DrawHistory fetched;
        // A fetch that is missing or returns false leaves the list empty here.
        if (m_s.fetch && m_s.fetch(kFetchCount, fetched))
            appendOlder(m_draws, fetched);
        // The service gave nothing: the history the client holds serves.
        if (m_draws.empty())
            appendOlder(m_draws, m_s.history);
        // m_fetched is already set, so this call is not skipped. It adds history draws that are
        // newer than the fetched ones.
        followHistory();
        refresh(true);
        // The whole chart in view when the screen has room for it.
        if (const QScreen* screen = this->screen()) {
            const QRect room = screen->availableGeometry();
            // The width grows to the size hint but stays 40 pixels inside the screen, and the
            // height can only shrink. With a 1366 pixel screen and a 1500 hint, the width is 1326.
            resize(std::min(std::max(width(), sizeHint().width()), room.width() - 40),
                   std::min(height(), room.height() - 40));
        }
    }
    show();
    raise();
    activateWindow();
}

void AnalysisWindow::followHistory() {
    // Before the first open there is no list to extend; open() builds it.
    if (!m_fetched)
        return;
    // Newest first on both sides: take the history's draws newer than ours.
    draws::DrawHistory newer;
    for (const draws::DrawRecord& d : m_s.history) {
        // Stops at the first history draw that is not newer than our newest. When our list is
        // empty, every draw is taken.
        if (!m_draws.empty() && !draws::isNewerThanHistory(m_draws, d))
            break;
        newer.push_back(d);
    }
    if (newer.empty())
        return;
    draws::DrawHistory merged;
    // Newer draws go first and the old list after them; appendOlder drops the overlap at the join.
    appendOlder(merged, newer);
    appendOlder(merged, m_draws);
    m_draws = std::move(merged);
    // A new draw leaves the player where they are reading.
    refresh(false);
}

draws::DrawHistory AnalysisWindow::rangeDraws() const {
    const int range = m_range->currentIndex();
    std::size_t n = m_draws.size();
    // A cap never pads: 42 draws with Last50 selected gives 42.
    if (range == Last30 || range == Last50 || range == Last100) {
        const std::size_t limit = range == Last30 ? 30 : range == Last50 ? 50 : 100;
        n = std::min(n, limit);
    } else if (range == Today && !m_draws.empty()) {
        // Issues of one day share their prefix, the date.
        n = 0;
        // Today means the newest draw's day: the leading run that shares its prefix. All keeps
        // every draw.
        while (n < m_draws.size() && m_draws[n].issuePrefix == m_draws.front().issuePrefix)
            ++n;
    }
    // The copy stays newest first.
    return draws::DrawHistory(m_draws.begin(), m_draws.begin() + std::ptrdiff_t(n));
}

void AnalysisWindow::setRange(Range range) {
    // The change signal fires only when the index differs, and it then runs refresh(true).
    m_range->setCurrentIndex(range);
}

void AnalysisWindow::followMainPeriods(std::int32_t periods) {
    // A count outside 1 to 3, or one already held, is ignored. A valid count is remembered even
    // while not following, so switching follow back on uses it.
    if (periods < 1 || periods > 3 || periods == m_mainPeriods)
        return;
    m_mainPeriods = periods;
    if (!m_follow->isChecked() || m_periods->value() == periods)
        return;
    // Quiet, so the spin box handler does not clear follow.
    const QSignalBlocker quiet(m_periods);
    m_periods->setValue(periods);
    showAnalysis();
}

void AnalysisWindow::setPlanText(const QString& text, std::int32_t periods) {
    // A "<" marks the text as a formula; anything else is a plan kind.
    if (text.contains(QLatin1Char('<'))) {
        m_formula->setPlainText(text);
        m_byFormula->setChecked(true);
    } else {
        m_planKind->setEditText(text);
        m_byKind->setChecked(true);
    }
    // Both widgets are blocked, so follow is cleared without its handler and only the
    // showAnalysis() below runs. The spin box holds any count to 1 to 3.
    if (periods != m_periods->value()) {
        // As the player would: the count is theirs from now on.
        const QSignalBlocker quietFollow(m_follow);
        const QSignalBlocker quietPeriods(m_periods);
        m_follow->setChecked(false);
        m_periods->setValue(periods);
    }
    showAnalysis();
}

QString AnalysisWindow::planText() const {
    if (!m_byFormula->isChecked())
        return m_planKind->currentText().trimmed();
    // The engine reads formula lines ended by CR LF.
    QString text = m_formula->toPlainText().trimmed();
    // CR LF is first reduced to LF, so it does not become CR CR LF. "a\r\nb\nc" ends as
    // "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

QString AnalysisWindow::exportTrendCsv(const QString& path) const {
    const TrendModel* model = m_trend->model();
    // Writes the table the chart model holds, which is the range of the last refresh, with
    // omissions only if the model shows them.
    return writeExportFile(
        path, draws::csvText(draws::trendCsvTable(model->table(), model->showOmissions())));
}

QString AnalysisWindow::exportTrendPng(const QString& path) const {
    return saveTrendPng(*m_trend, path);
}

QString AnalysisWindow::exportHitRatePng(const QString& path) const {
    // With no analysis the reason given is the error the window shows.
    if (!m_analysis.ok)
        return QStringLiteral("没有可导出的命中率图：") + m_error->text();
    return saveWidgetPng(*m_chart, path);
}

void AnalysisWindow::exportWith(const QString& caption, const QString& name, const QString& filter,
                                QString (AnalysisWindow::*save)(const QString&) const) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The dialog opens in the documents folder with the suggested file name.
    const QString path =
        QFileDialog::getSaveFileName(this, caption, QDir(folder).filePath(name), filter);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    const QString problem = (this->*save)(path);
    // A problem is told only when a message sink was given.
    if (!problem.isEmpty() && m_s.messages != nullptr)
        m_s.messages->information(problem.toStdString(), std::string(platform::kInfoCaption));
}

TrendModel* AnalysisWindow::trendModel() const {
    return m_trend->model();
}

void AnalysisWindow::refresh(bool toNewest) {
    const draws::DrawHistory selected = rangeDraws();
    // The trend table is built oldest first, the reverse of m_draws.
    const draws::DrawHistory oldestFirst(selected.rbegin(), selected.rend());
    m_trend->setTable(draws::buildTrendTable(oldestFirst));
    // The count is read from the built table's rows.
    m_count->setText(QStringLiteral("共 %1 期").arg(m_trend->model()->table().rows.size()));
    if (toNewest)
        m_trend->scrollToNewest();
    // The verdict is judged again so it matches the range the chart shows.
    showAnalysis();
}

void AnalysisWindow::showError(const QString& message) {
    m_error->setText(message +
                     QStringLiteral("\n可以从列表选一种计划，例如 和值单双、个位定3码；"
                                    "或选“公式”，写成多行：\n") +
                     qs(kFormulaExample));
    m_errorBox->show();
    // The verdict, figures and chart are hidden, so none of them shows a result from an earlier
    // plan.
    m_verdict->hide();
    m_figures->hide();
    m_chart->hide();
}

void AnalysisWindow::showAnalysis() {
    const QString text = planText();
    if (text.isEmpty()) {
        // The analysis is cleared, so exportHitRatePng() refuses instead of saving an old chart.
        m_analysis = {};
        showError(m_byFormula->isChecked() ? QStringLiteral("公式是空的。")
                                           : QStringLiteral("没有填计划类型。"));
        return;
    }
    // Judged over the same draws rangeDraws() gives the chart, with the spin box count per line.
    m_analysis = draws::analysePlan(text.toStdString(), m_periods->value(), rangeDraws());
    if (!m_analysis.ok) {
        showError(qs(m_analysis.error));
        return;
    }
    m_errorBox->hide();
    const plan::PlanVerdict& v = m_analysis.verdict;
    m_verdict->setText(qs(v.sentence));
    m_verdict->show();
    if (v.lines == 0) {
        // Nothing settled: no figures to give and no line to draw.
        m_figures->hide();
        m_chart->hide();
        return;
    }
    // The 95% range is the Wilson interval held in the verdict. The p-value is formatted by
    // plan::formatPValue.
    m_figures->setText(
        QStringLiteral("结算 %1 行：中 %2，挂 %3，命中率 %4；随机命中率 %5；"
                       "95%区间 %6 – %7；p = %8；最长连挂 %9 期（随机出现的概率 %10）")
            .arg(v.lines)
            .arg(v.hits)
            .arg(v.misses)
            .arg(percent(v.hitRate), percent(v.chanceRate), percent(v.wilson.low),
                 percent(v.wilson.high), qs(plan::formatPValue(v.pValue)))
            .arg(v.longestMissRun)
            .arg(percent(v.longestMissRunChance)));
    m_figures->show();
    // The chart is given the verdict's settled lines to draw.
    m_chart->setSettled(v.settled);
    m_chart->show();
}

}  // namespace quorsa::app
