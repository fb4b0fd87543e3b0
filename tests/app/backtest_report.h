/*
 * Runs the plan-backtest tool over a given draw history and returns its JSON report, so tests can
 * compare the tool's figures with the client's. The draws are first written to a file, one line
 * per record, then the tool is started on that file and waited for.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

#include "draws/draw_history.h"

namespace quorsa::testing {

// `tool` (plan-backtest) --report --json over exactly `draws`, written to
// `file` first.
inline nlohmann::json backtestReport(const QString& tool, const QString& file,
                                     const draws::DrawHistory& draws, const std::string& plan,
                                     int periods) {
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    for (const draws::DrawRecord& d : draws) {
        // Fields are joined by "|+|" in this order: issue prefix, sequence, draw time, numbers,
        // seed. Each record is one line.
        out.write((d.issuePrefix + "|+|" + d.issueSeq + "|+|" + d.drawTime + "|+|" + d.numbers +
                   "|+|" + std::to_string(d.seed) + "\n")
                      .c_str());
    }
    out.close();
    QProcess process;
    process.start(tool, {QStringLiteral("--report"), QStringLiteral("--json"),
                         QStringLiteral("--plan"), QString::fromStdString(plan),
                         QStringLiteral("--periods"), QString::number(periods), file});
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Parsing without exceptions returns a discarded value on malformed output instead of
    // throwing.
    return nlohmann::json::parse(process.readAllStandardOutput().toStdString(), nullptr, false);
}

}  // namespace quorsa::testing
