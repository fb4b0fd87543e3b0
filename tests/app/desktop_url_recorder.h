#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <utility>
#include <vector>

namespace quorsa::testing {

// While it lives, every address Qt itself would hand to the desktop (a link
// clicked in a label or message box) for one of `schemes` is recorded here
// instead of being opened.
class DesktopUrlRecorder final : public QObject {
    Q_OBJECT
public:
    explicit DesktopUrlRecorder(QStringList schemes) : m_schemes(std::move(schemes)) {
        for (const QString& scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~DesktopUrlRecorder() override {
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }

private:
    QStringList m_schemes;
};

}  // namespace quorsa::testing
