#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace quorsa::updater {

class Download;
class UpdaterWindow;

// The five parameters the client hands over, in this order.
struct UpdateRequest {
    QString softwareName;
    QString currentVersion;
    QString newVersion;
    QString packageUrl;
    QString exeName;
};

struct UpdaterSettings {
    QString programDir;       // the updater's own directory, where the program lives
    QString updaterFileName;  // the updater's own file name
    QByteArray publicKeyPem;  // the release key; empty: none, every package is refused
    // A build marked as a test build; only such a build may trust the
    // published test key.
    bool testBuild = false;
    qint64 maxPackageBytes = 0;
    std::chrono::milliseconds stallTimeout{30000};
    // The manifest, its signature and the package must all have arrived by then.
    std::chrono::milliseconds downloadDeadline{std::chrono::minutes(10)};
    std::chrono::milliseconds exitWait{10000};
};

// Checks the parameters (without the program name) before anything is touched.
bool parseRequest(const QStringList& params, const QString& updaterFileName, UpdateRequest& request,
                  QString& error);

// One update: key check, lock, the signed manifest (this program, the
// announced version, newer than the running one), the package it describes,
// wait for the old program, replace, start. Any failure or cancel before the
// replacement leaves the program directory as it was (the downloaded file is
// removed).
class UpdateSession {
public:
    UpdateSession(UpdaterSettings settings, UpdateRequest request, UpdaterWindow& window);
    ~UpdateSession();

    bool run(QString& error);
    void cancel();

private:
    void status(const QString& text);
    bool waitForProgramExit(const QString& path);
    // Fetches a small file (the manifest or its signature) into `bytes`.
    bool fetchSmall(QNetworkAccessManager& network, const QString& url,
                    const QDeadlineTimer& deadline, QByteArray& bytes, QString& detail);

    UpdaterSettings m_settings;
    UpdateRequest m_request;
    UpdaterWindow& m_window;
    std::unique_ptr<Download> m_download;  // only while downloading
    bool m_cancelled = false;
};

}  // namespace quorsa::updater
