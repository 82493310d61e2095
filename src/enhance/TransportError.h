// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"

class QNetworkReply;

namespace vantrel {

/**
 * The Error of a request that got no usable HTTP answer: a cancellation when `token` was cancelled
 * (the reply was aborted for it), otherwise a time-out or connection failure in plain words, with Qt's
 * technical text as the detail.
 */
Error transportError(const QNetworkReply& reply, const CancelToken& token);

} // namespace vantrel
