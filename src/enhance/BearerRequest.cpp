// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/BearerRequest.h"

#include "core/BoundedReply.h"

#include <QNetworkReply>

namespace vantrel {

QNetworkRequest bearerRequest(const QUrl& url, const QString& key, std::chrono::milliseconds timeout) {
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + key.toLatin1());
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    // A redirect would carry the bearer key to wherever the server points.
    BoundedReply::bindToOrigin(request);
    return request;
}

int httpStatus(const QNetworkReply& reply) { return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

} // namespace vantrel
