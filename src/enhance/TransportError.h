// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"

class QNetworkReply;

namespace vantrel {

/**
 * Notes on `reply` when its request has gone out, so that transportError can tell a server that was never
 * reached from one that dropped the connection while the reply was awaited. Without it, a dropped connection
 * reads as a failure to connect: Qt sends the request again on a new connection and reports that one's
 * failure. Call right after sending; GUI thread.
 */
void watchRequestSent(QNetworkReply* reply);

/**
 * The Error of a request that got no usable HTTP answer: a cancellation when `token` was cancelled
 * (the reply was aborted for it), otherwise a time-out, a connection lost during the reply (after the request
 * went out, when watchRequestSent watched it) or a failure to connect, in plain words, with Qt's technical
 * text as the detail.
 */
Error transportError(const QNetworkReply& reply, const CancelToken& token);

} // namespace vantrel
