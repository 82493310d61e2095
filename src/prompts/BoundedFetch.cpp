// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/BoundedFetch.h"

#include "core/Async.h"
#include "core/BoundedReply.h"
#include "core/NetworkFailure.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace vantrel {

namespace {

const QString host = QStringLiteral("The download host");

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
                       Done done) {
    QPointer<QObject> guard(context);
    auto settle =
        std::make_shared<Done>([guard, done = std::move(done)](Result<QByteArray> result, bool connectionFault) {
            if (guard)
                done(std::move(result), connectionFault);
        });
    if (!BoundedReply::isAllowedUrl(url)) {
        // The address came from the host (a pointer file): the host's fault, not the connection's.
        const Error error =
            Error::failure(QStringLiteral("The download host named an address that is not https, so nothing was "
                                          "fetched."),
                           QStringLiteral("refusing a request that is not https: %1").arg(url.toString()));
        postTo(network, [settle, error] { (*settle)(error, false); });
        return;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    BoundedReply::askUncompressed(request);
    if (options.networkOnly) {
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    }
    QNetworkReply* reply = network->get(request);
    // The body answers whatever the status, so an error answer has the whole budget too.
    BoundedReply* bounded =
        BoundedReply::attach(reply, {options.maxBytes, std::chrono::milliseconds(options.deadlineMs),
                                     std::chrono::milliseconds(options.inactivityTimeoutMs), options.maxBytes,
                                     BoundedReply::Redirects::anyHttps});
    QObject::connect(context, &QObject::destroyed, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, bounded, settle] {
        reply->deleteLater();
        if (const auto& refusal = bounded->refusal()) {
            // Too slow is the connection's; an answer too large or sent elsewhere is the host's.
            const bool slow = refusal->kind == BoundedReply::Refusal::Kind::deadline ||
                              refusal->kind == BoundedReply::Refusal::Kind::inactivity;
            (*settle)(slow ? fetchError(refusal->detail) : Error::failure(refusal->message(host), refusal->detail),
                      slow);
            return;
        }
        if (reply->error() != QNetworkReply::NoError && !isHttpStatusError(reply->error())) {
            const bool connection = isConnectionFault(*reply);
            (*settle)(connection ? fetchError(reply->errorString()) : networkFailure(*reply, host), connection);
            return;
        }
        (*settle)(bounded->read(), false);
    });
}

} // namespace vantrel
