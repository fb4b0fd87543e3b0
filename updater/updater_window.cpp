/*
 * Builds the updater's window and turns user actions into the two callbacks. The constructor lays
 * out title, optional version line, status, a progress bar, a hidden error label and a hidden OK
 * button. showError switches the window into a failed state, and closeEvent depends on that flag.
 * Before a failure, both Cancel and closing the window go through requestCancel. After a failure,
 * OK, acknowledge and closing all call onAcknowledged.
 */
#include "updater/updater_window.h"

#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorsa::updater {

namespace {

// The versions, the address and the errors come from the draw service or the
// network: shown as they are, never as markup that could load anything.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// One decimal place in units of 1024 bytes, e.g. 1536 gives "1.5".
QString kilobytes(qint64 bytes) {
    return QString::number(static_cast<double>(bytes) / 1024.0, 'f', 1);
}

}  // namespace

UpdaterWindow::UpdaterWindow(const QString& productName, const QString& currentVersion,
                             const QString& newVersion) {
    setWindowTitle(productName + QStringLiteral(" 更新"));
    setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);
    auto* title = plainLabel(productName, this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    // The version line is added only if at least one of the two versions is non-empty.
    if (!currentVersion.isEmpty() || !newVersion.isEmpty()) {
        layout->addWidget(plainLabel(
            QStringLiteral("当前版本 %1，新版本 %2").arg(currentVersion, newVersion), this));
    }

    m_status = plainLabel(QStringLiteral("正在准备更新……"), this);
    layout->addWidget(m_status);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    layout->addWidget(m_progress);

    m_error = plainLabel(QString(), this);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(m_cancel);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->hide();
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);

    QObject::connect(m_cancel, &QPushButton::clicked, this, [this] { requestCancel(); });

    QObject::connect(m_ok, &QPushButton::clicked, this, [this] {
        if (onAcknowledged) {
            onAcknowledged();
        }
    });
}

void UpdaterWindow::setStatus(const QString& text) {
    m_status->setText(text);
}

void UpdaterWindow::setProgress(qint64 received, qint64 total) {
    // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a percentage; a total
    // of zero lands here too.
    if (total <= 0) {
        m_progress->setRange(0, 0);
        return;
    }
    m_progress->setRange(0, 1000);
    // Per-mille gives finer steps; received is clamped so the bar never passes full. For example,
    // 512 of 2048 bytes gives 250, shown as "0.5 / 2.0 KB".
    m_progress->setValue(static_cast<int>(std::min<qint64>(received, total) * 1000 / total));
    m_progress->setFormat(QStringLiteral("%1 / %2 KB").arg(kilobytes(received), kilobytes(total)));
}

void UpdaterWindow::showError(const QString& text) {
    // From here on, closing the window acknowledges instead of cancelling.
    m_failed = true;
    m_status->setText(QStringLiteral("更新失败"));
    m_progress->hide();
    m_cancel->hide();
    m_error->setText(text);
    m_error->show();
    m_ok->show();
    m_ok->setDefault(true);
    m_ok->setFocus();
}

void UpdaterWindow::acknowledge() {
    // Goes through the same clicked handler, so onAcknowledged runs just as for a real press.
    m_ok->click();
}

void UpdaterWindow::closeEvent(QCloseEvent* event) {
    if (m_failed) {
        event->accept();
        if (onAcknowledged) {
            onAcknowledged();
        }
        return;
    }
    // While the update runs, the window stays open. Each close attempt repeats the cancel request,
    // since requestCancel does not check whether one was already made.
    event->ignore();
    requestCancel();
}

void UpdaterWindow::requestCancel() {
    // The update decides when it is safe to stop; it reports the cancel itself.
    m_cancel->setEnabled(false);
    m_status->setText(QStringLiteral("正在取消……"));
    if (onCancelRequested) {
        onCancelRequested();
    }
}

}  // namespace quorsa::updater
