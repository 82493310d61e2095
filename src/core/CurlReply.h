// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/TransferTypes.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>
#include <optional>

class QTimer;

namespace vantrel {

class CurlExchange;

/**
 * A QNetworkReply whose HTTP exchange runs in a CurlExchange on the process's transport thread, with the results
 * back on this reply's thread by queued calls. It keeps to `setReadBufferSize` (the transfer pauses while that much
 * waits unread), hands a 401 or 407 answer over like any other, follows redirects by the request's policy
 * (a followed redirect to another origin drops the request's credentials), and keeps the request's transfer
 * time-out. It reports the status, headers and errors the way Qt's own HTTP reply does.
 *
 * A reply that ended without an answer holds the transport's account of why and where (transportFailure()),
 * which networkFailure() words for the clinician; errorString() is technical.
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
    /// Why the exchange ended without an answer, as the transport saw it; none for an answer (whatever its
    /// status) or an abort.
    const std::optional<TransportFailure>& transportFailure() const { return m_failure; }
    /// The same for any reply: none unless it is a CurlReply that holds one.
    static const std::optional<TransportFailure>& transportFailure(const QNetworkReply& reply);

Q_SIGNALS:
    /// The answer's transfer framing passed the budget; the reply ends right after, unless aborted.
    void framingPastBudget();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void start();
    void receiveHead(const TransferHead& head);
    void redirect(int status, const QUrl& target, QNetworkRequest::RedirectPolicy policy);
    void receiveData();
    void end(const std::optional<TransportFailure>& failure, bool framingRefused);
    void follow(int status, const QUrl& target);
    void fail(NetworkError error, const QString& message);
    void finish();
    void reportDownload();

    QByteArray m_method;
    QByteArray m_body;
    QNetworkRequest m_outgoing; ///< the request as the next transfer sends it (a redirect may change it)
    void closeExchange();

    std::shared_ptr<CurlExchange> m_transfer;
    std::optional<TransportFailure> m_failure;
    bool m_requestSent = false;
    int m_generation = 0; ///< which transfer's events count
    qint64 m_budget;
    int m_redirects = 0;
    QUrl m_verifying; ///< a redirect target waiting for redirectAllowed()
    int m_verifyingStatus = 0;
    QTimer* m_silence = nullptr;
};

} // namespace vantrel
