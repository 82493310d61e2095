// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/BoundedFetch.h"

#include "core/Async.h"
#include "ondevice/FileDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace vantrel {

namespace {

Error fetchError(const QString& detail) {
    return Error::failure(QStringLiteral("The download did not complete."), detail);
}

/// Qt's errors for a complete answer with a 4xx or 5xx status, whose body the caller still gets.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

} // namespace

void BoundedFetch::get(QNetworkAccessManager* network, const QUrl& url, const Options& options, QObject* context,
                       std::function<void(Result<QByteArray>)> done) {
    QPointer<QObject> guard(context);
    auto settle = std::make_shared<std::function<void(Result<QByteArray>)>>(
        [guard, done = std::move(done)](Result<QByteArray> result) {
            if (guard)
                done(std::move(result));
        });
    if (!FileDownload::isAllowedUrl(url)) {
        const Error error = fetchError(QStringLiteral("refusing a request that is not https: %1").arg(url.toString()));
        postTo(network, [settle, error] { (*settle)(error); });
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(options.inactivityTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    if (options.networkOnly) {
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    }
    QNetworkReply* reply = network->get(request);
    // Set once the reply was aborted for a reason of ours, which then replaces Qt's "operation canceled".
    auto refusal = std::make_shared<QString>();
    QObject::connect(context, &QObject::destroyed, reply, &QNetworkReply::abort);

    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, refusal, deadlineMs = options.deadlineMs] {
        if (refusal->isEmpty())
            *refusal = QStringLiteral("no complete answer within %1 ms").arg(deadlineMs);
        reply->abort();
    });
    deadline->start(options.deadlineMs);

    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, refusal](const QUrl& target) {
        if (FileDownload::isAllowedUrl(target)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        *refusal = QStringLiteral("refusing a redirect that is not https: %1").arg(target.toString());
        reply->abort();
    });
    // Counted after decompression, which is what the reply holds in memory.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, refusal, maxBytes = options.maxBytes] {
        if (refusal->isEmpty() && reply->bytesAvailable() > maxBytes) {
            *refusal = QStringLiteral("the answer is larger than %1 bytes").arg(maxBytes);
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, refusal, settle, timeout = options.inactivityTimeoutMs] {
                         reply->deleteLater();
                         if (!refusal->isEmpty()) {
                             (*settle)(fetchError(*refusal));
                             return;
                         }
                         // The caller is gone when its context aborted the reply: a cancel that gets here is Qt's
                         // transfer timeout.
                         if (reply->error() == QNetworkReply::OperationCanceledError) {
                             (*settle)(fetchError(QStringLiteral("no data for %1 ms").arg(timeout)));
                             return;
                         }
                         if (reply->error() != QNetworkReply::NoError && !isHttpStatusError(reply->error())) {
                             (*settle)(fetchError(reply->errorString()));
                             return;
                         }
                         (*settle)(reply->readAll());
                     });
}

} // namespace vantrel
