// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <chrono>

class QNetworkReply;

namespace vantrel {

/// A request carrying `key` as a bearer token, ending after `timeout` without traffic and never following a redirect.
QNetworkRequest bearerRequest(const QUrl& url, const QString& key, std::chrono::milliseconds timeout);

/// The reply's HTTP status, 0 when no HTTP answer arrived.
int httpStatus(const QNetworkReply& reply);

} // namespace vantrel
