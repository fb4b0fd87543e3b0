/*
 * Gives a button the look and place of a title-bar control. It sets a fixed vertical position and
 * height, a pointing cursor, tab-only focus and a style sheet with white text on a transparent
 * background, hover and press tints and an orange focus border. It then shows the button.
 */
#include "app/title_button.h"

#include <QPushButton>
#include <QToolButton>

namespace quorsa::app {

void dressTitleButton(QAbstractButton& button, const QString& objectName, const QString& text,
                      const QString& toolTip, int x, int width) {
    button.setObjectName(objectName);
    button.setText(text);
    button.setToolTip(toolTip);
    // Only x and width vary; every title button sits at y 5 with height 23.
    button.setGeometry(x, 5, width, 23);
    button.setCursor(Qt::PointingHandCursor);
    button.setFocusPolicy(Qt::TabFocus);
    // Without this, a push button in a dialog becomes the default when focused and Enter would
    // press it.
    if (auto* push = qobject_cast<QPushButton*>(&button))
        push->setAutoDefault(false);
    // The selector names the button's own class so the rules match whichever button type is passed
    // in.
    const QString kind = qobject_cast<QToolButton*>(&button) != nullptr ? QStringLiteral("QToolButton")
                                                                        : QStringLiteral("QPushButton");
    button.setStyleSheet(
        QStringLiteral("%1{color:white;background:transparent;border:1px solid rgba(255,255,255,140);"
                       "border-radius:3px;font-family:'Microsoft YaHei';font-size:12px;}"
                       "%1:hover{background:rgba(255,255,255,45);}"
                       "%1:pressed{background:rgba(0,0,0,40);}"
                       "%1:focus{border:2px solid rgb(255,152,0);}"
                       "%1::menu-indicator{image:none;width:0;}")
            .arg(kind));
    // Shown explicitly, since a child created after its parent is visible stays hidden otherwise.
    button.show();
}

}  // namespace quorsa::app
