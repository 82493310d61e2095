// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/BoundedNetwork.h"

#include "core/CurlReply.h"

#include <QIODevice>

namespace vantrel {

BoundedNetwork::BoundedNetwork(QObject* parent) : QNetworkAccessManager(parent) {}

QNetworkReply* BoundedNetwork::createRequest(Operation operation, const QNetworkRequest& request,
                                             QIODevice* outgoingData) {
    const QString scheme = request.url().scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    // The bodies sent are small (a prompt, a form), so they are read whole here.
    return new CurlReply(operation, request, outgoingData ? outgoingData->readAll() : QByteArray(), this);
}

} // namespace vantrel
