// The autostart entry as the desktop reads it: valid, and run by a real
// launcher it starts the program in the program's folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/desktop/autostart.h"
#include "tests/app/gui_support.h"

namespace quorsa {
namespace {

using platform::AutostartEntry;

int run(const QString& program, const QStringList& args, QString* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(60000))
        return -1;
    if (output != nullptr)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST(Autostart, EntryIsValidAndStartsTheProgramInItsFolderWhateverThePaths) {
    for (const char* tool : {"desktop-file-validate", "gio"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) << tool;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Characters the Exec and Path keys must escape, and Chinese. (Not "%":
    // written as the standard says, "%%", GLib's launcher looks for a program
    // of that name before it reads the "%%" as "%".)
    const QString odd = dir.filePath(QStringLiteral("计划 \"q\" $HOME `x` a\\b"));
    ASSERT_TRUE(QDir().mkpath(odd));
    const QString program = QDir(odd).filePath(QStringLiteral("快三 client"));
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\npwd > started-here\n");
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString workdir = QDir(odd).filePath(QStringLiteral("数据 dir"));
    ASSERT_TRUE(QDir().mkpath(workdir));

    AutostartEntry entry(dir.filePath(QStringLiteral("config/autostart")),
                         QStringLiteral("net.quorsa.PlanClient"));
    EXPECT_FALSE(entry.enabled());
    ASSERT_TRUE(entry.enable(program, workdir, QStringLiteral("Quorsa江苏快三平刷和值单双")));
    EXPECT_TRUE(entry.enabled());
    EXPECT_EQ(entry.path(), dir.filePath(QStringLiteral("config/autostart/net.quorsa.PlanClient.desktop")));

    QString said;
    EXPECT_EQ(run(QStringLiteral("desktop-file-validate"), {entry.path()}, &said), 0)
        << said.toStdString();
    ASSERT_EQ(run(QStringLiteral("gio"), {QStringLiteral("launch"), entry.path()}, &said), 0)
        << said.toStdString();
    const QString marker = QDir(workdir).filePath(QStringLiteral("started-here"));
    ASSERT_TRUE(testing::waitUntil([&] { return QFile::exists(marker); }, 30000))
        << "the session did not start the program";
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(started.readAll()).trimmed(), workdir);

    ASSERT_TRUE(entry.disable());
    EXPECT_FALSE(QFile::exists(entry.path()));
    EXPECT_FALSE(entry.enabled());
    EXPECT_TRUE(entry.disable()) << "nothing left to remove is no failure";
}

TEST(Autostart, SwitchedOffEntryAndUnwritablePathsCountAsOff) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AutostartEntry entry(dir.path(), QStringLiteral("net.quorsa.PlanClient"));
    // A desktop's own settings switch an entry off with Hidden=true.
    ASSERT_TRUE(entry.enable(QStringLiteral("/usr/bin/true"), dir.path(), QStringLiteral("x")));
    {
        QFile file(entry.path());
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("Hidden=true\n");
    }
    EXPECT_FALSE(entry.enabled());
    ASSERT_TRUE(entry.disable());

    // A line break would smuggle in keys of its own.
    EXPECT_FALSE(entry.enable(QStringLiteral("/usr/bin/true\nExec=/bin/evil"), dir.path(),
                              QStringLiteral("x")));
    EXPECT_FALSE(entry.enable(QStringLiteral("/usr/bin/true"), dir.path() + QStringLiteral("\nHidden=false"),
                              QStringLiteral("x")));
    EXPECT_FALSE(QFile::exists(entry.path()));
    EXPECT_FALSE(entry.enabled());
}

}  // namespace
}  // namespace quorsa
