#pragma once

#include <QAbstractButton>
#include <QString>

namespace quorsa::app {

// Dresses `button` as a button of the main window's title strip (white on
// blue, an amber frame while focused) and shows it at `x` on the strip.
// Tab reaches it; a click leaves the focus where it was.
void dressTitleButton(QAbstractButton& button, const QString& objectName, const QString& text,
                      const QString& toolTip, int x, int width);

}  // namespace quorsa::app
