/*
 * Fetches one URL into a QIODevice given by the caller, running a local QEventLoop until the reply
 * finishes. It enforces the byte limit, stall timeout and overall deadline from DownloadLimits.
 * cancel() can run during fetch from a slot the loop delivers; it aborts the current reply through
 * m_reply, which fetch sets only while the loop runs. After a cancel, later fetch calls refuse at
 * once. The first failure reason recorded wins, then cancellation, reply error, HTTP status and a
 * length differing from Content-Length are checked in that order.
 */
#include "updater/download.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace quorsa::updater {

Download::Download(QNetworkAccessManager& network, DownloadLimits limits)
    : m_network(network), m_limits(limits) {}

// The flag is set first so that a fetch started later also refuses. The abort makes the running
// reply finish, which ends fetch's loop.
void Download::cancel() {
    m_cancelled = true;
    if (m_reply != nullptr) {
        m_reply->abort();
    }
}

bool Download::fetch(const QUrl& url, QIODevice& sink, QString& error) {
    if (m_cancelled) {
        error = QStringLiteral("更新已取消。");
        return false;
    }
    const QString lateText = QStringLiteral("下载超时：没有在限定的时间内完成。");
    // A deadline that has already passed fails before any request is sent.
    if (m_limits.deadline.hasExpired()) {
        error = lateText;
        return false;
    }
    QNetworkRequest request(url);
    // The stall timeout is in milliseconds and aborts the transfer when no data arrives for that
    // long; the error switch below maps this to the timeout text.
    request.setTransferTimeout(static_cast<int>(m_limits.stallTimeout.count()));
    // Redirects are followed except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Compressed bodies would make the limit apply to what the server sends,
    // not to what we store; ask for the plain bytes.
    request.setRawHeader("Accept-Encoding", "identity");

    // Deleted after the loop, never inside one of its own signals.
    std::unique_ptr<QNetworkReply> reply(m_network.get(request));
    // Bounded buffering: a fast server cannot fill our memory past the limit.
    reply->setReadBufferSize(1 << 20);
    // Lets cancel() reach this reply; it is cleared after the loop so cancel never touches a
    // deleted reply.
    m_reply = reply.get();

    QString failure;  // set by us; wins over what the reply reports after abort()
    qint64 received = 0;
    qint64 announced = -1;
    QEventLoop loop;

    // Keeps the first reason and aborts. The abort makes the reply finish, so the loop quits
    // through the finished signal.
    auto fail = [&](const QString& text) {
        if (failure.isEmpty()) {
            failure = text;
        }
        reply->abort();
    };
    auto tooLarge = [&] {
        return QStringLiteral("文件超过大小上限（%1 字节）。").arg(m_limits.maxBytes);
    };
    auto drain = [&] {
        // Reads in 64 KiB pieces and checks the limit before writing, so the sink never gets more
        // than maxBytes. For example, with a limit of 5000 and 4096 already received, a 1000-byte
        // chunk is refused unwritten.
        while (failure.isEmpty() && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(64 * 1024);
            if (chunk.isEmpty()) {
                break;
            }
            if (received + chunk.size() > m_limits.maxBytes) {
                fail(tooLarge());
                return;
            }
            // A short write counts as failure, so the sink never holds a silently truncated chunk.
            if (sink.write(chunk) != chunk.size()) {
                fail(QStringLiteral("无法写入临时文件：%1").arg(sink.errorString()));
                return;
            }
            received += chunk.size();
        }
    };

    // Fails early when Content-Length already exceeds the limit, and keeps the announced length to
    // compare with the received count at the end.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            announced = length.toLongLong();
            if (announced > m_limits.maxBytes) {
                fail(tooLarge());
            }
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop,
                     [&](qint64 bytes, qint64 total) {
                         if (onProgress) {
                             onProgress(bytes, total);
                         }
                     });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer late;
    late.setSingleShot(true);
    QObject::connect(&late, &QTimer::timeout, &loop, [&] { fail(lateText); });
    // A forever deadline gets no timer. Otherwise the remaining time, clamped at zero, starts the
    // single-shot timer that fails the download as late.
    if (!m_limits.deadline.isForever()) {
        late.start(
            std::chrono::milliseconds(std::max<qint64>(0, m_limits.deadline.remainingTime())));
    }
    // A reply that has already finished would never emit finished into this loop, so exec is
    // skipped.
    if (!reply->isFinished()) {
        loop.exec();
    }
    late.stop();
    // Picks up bytes still buffered when the loop ended that no readyRead has drained.
    drain();
    m_reply = nullptr;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Cancellation is reported ahead of the reply's own error, which after abort is
    // OperationCanceledError and would otherwise read as a timeout.
    if (failure.isEmpty() && m_cancelled) {
        failure = QStringLiteral("更新已取消。");
    }
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError) {
        switch (reply->error()) {
            case QNetworkReply::OperationCanceledError:
            case QNetworkReply::TimeoutError:
                failure = QStringLiteral("连接超时：%1 秒内没有收到数据。")
                              .arg(std::chrono::duration<double>(m_limits.stallTimeout).count());
                break;
            default:
                // A 200 that breaks off is the connection's fault, not the answer's.
                failure = status >= 300 || (status != 0 && status < 200)
                              ? QStringLiteral("服务器返回 %1。").arg(status)
                              : QStringLiteral("网络错误：%1").arg(reply->errorString());
                break;
        }
    }
    // Any status other than 200 fails, including other 2xx codes.
    if (failure.isEmpty() && status != 200) {
        failure = QStringLiteral("服务器返回 %1。").arg(status);
    }
    // Applies only when the server announced a length. A body that ends early without a network
    // error, such as 150 of 200 bytes, is still refused.
    if (failure.isEmpty() && announced >= 0 && received != announced) {
        failure =
            QStringLiteral("下载不完整：收到 %1 字节，应为 %2 字节。").arg(received).arg(announced);
    }
    if (!failure.isEmpty()) {
        error = failure;
        return false;
    }
    return true;
}

}  // namespace quorsa::updater
