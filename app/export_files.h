#pragma once

#include <QString>
#include <string>

class QWidget;

namespace quorsa::app {

class TrendChart;

// Writes `bytes` as the whole file, replacing it only once all of it is
// written. Empty on success, else why not.
QString writeExportFile(const QString& path, const std::string& bytes);

// What `widget` shows, as a PNG. Empty on success, else why not.
QString saveWidgetPng(QWidget& widget, const QString& path);

// The whole trend chart as a PNG, every row and column, not only the part in
// view, with the source's omissions and 和值 line. Empty on success, else why
// not.
QString saveTrendPng(const TrendChart& source, const QString& path);

}  // namespace quorsa::app
