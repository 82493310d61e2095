// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/CurlTransfer.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

class QTimer;

namespace vantrel {

/**
 * A QNetworkReply whose HTTP exchange runs in a CurlTransfer on the process's transport thread, with the results
 * back on this reply's thread by queued calls. It keeps to `setReadBufferSize` (the transfer pauses while that much
 * waits unread), hands a 401 or 407 answer over like any other, follows redirects by the request's policy
 * (a followed redirect to another origin drops the request's credentials), and keeps the request's transfer
 * time-out. It reports the status, headers and errors the way Qt's own HTTP reply does.
 *
 * The exchange starts on the next turn of the event loop, so a reader can set its limits first.
 */
class CurlReply : public QNetworkReply {
    Q_OBJECT

public:
    CurlReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QByteArray body,
              QObject* parent);
    ~CurlReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    void setReadBufferSize(qint64 size) override;
    /// What the answer's framing may take beyond its body: a reader's budget.
    void setBudget(qint64 budget);

Q_SIGNALS:
    /// The answer's transfer framing passed the budget; the reply ends right after, unless aborted.
    void framingPastBudget();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void start();
    void receiveHead(const CurlTransfer::Head& head);
    void redirect(int status, const QUrl& target, QNetworkRequest::RedirectPolicy policy);
    void receiveData();
    void end(int code, const QString& message, bool framingRefused);
    void follow(int status, const QUrl& target);
    void fail(NetworkError error, const QString& message);
    void finish();
    void reportDownload();

    QByteArray m_method;
    QByteArray m_body;
    QNetworkRequest m_outgoing; ///< the request as the next transfer sends it (a redirect may change it)
    std::unique_ptr<CurlTransfer> m_transfer;
    int m_generation = 0; ///< which transfer's events count
    qint64 m_budget;
    int m_redirects = 0;
    QUrl m_verifying; ///< a redirect target waiting for redirectAllowed()
    int m_verifyingStatus = 0;
    QTimer* m_silence = nullptr;
};

} // namespace vantrel
