// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QNetworkAccessManager>

namespace vantrel {

/**
 * The network every client sends through: HTTP and HTTPS requests go to a CurlReply, which hands every answer
 * over as it arrives (a 401 or 407 as well, which Qt's own HTTP layer keeps to itself until its body ends) and
 * keeps to the reader's buffer size; a BoundedReply then bounds it like any other. Other schemes go to Qt.
 */
class BoundedNetwork : public QNetworkAccessManager {
    Q_OBJECT

public:
    explicit BoundedNetwork(QObject* parent = nullptr);

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* outgoingData) override;
};

} // namespace vantrel
