#pragma once

#include <QPlainTextEdit>

namespace quorsa::platform {

// What a typed character does in the plan box: 3 (copy) for Ctrl+C (3) and for
// Ctrl+X (24, so cutting only copies), 0 (discard) for every other code.
int planBoxCharFilter(int code);

// The plan text box: the user can move, select and copy, never change the text.
// Ctrl+X copies instead of cutting; typing, Backspace, Delete, Enter, paste,
// drops and input methods change nothing; there is no context menu. The
// program itself still sets the text. Ctrl+C (or Ctrl+X) with nothing
// selected asks for the whole plan (copyAllRequested).
class PlanTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PlanTextBox(QWidget* parent = nullptr);

    // The plan text exactly as the program set it, CR LF line breaks
    // included; the document itself keeps paragraphs, not the bytes.
    void setPlanText(const QString& text);
    const QString& planText() const { return m_planText; }

signals:
    void copyAllRequested();

protected:
    // Copy keys are the box's own, before any shortcut of the window.
    bool event(QEvent* event) override;
    // Copies give the plan's own line breaks (CR LF), not the document's.
    QMimeData* createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString m_planText;
};

}  // namespace quorsa::platform
