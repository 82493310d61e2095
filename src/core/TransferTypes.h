// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/TransportFailure.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <functional>
#include <optional>

namespace vantrel {

/// The values one libcurl exchange (CurlExchange) takes and tells, shared with the transport thread (CurlWorker).
using TransferHeaders = QList<QPair<QByteArray, QByteArray>>;

struct TransferRequest {
    QUrl url;
    QByteArray method; ///< GET, HEAD, POST or any other verb
    TransferHeaders headers;
    QByteArray body;
};

struct TransferHead {
    int status = 0;
    QByteArray reason;
    TransferHeaders headers;
};

/// Told on the transport thread, in order: `head` once per final answer head, `data` when bytes arrive in a
/// buffer that was announced as read, `ended` last, once, unless stopped.
struct TransferEvents {
    std::function<void()> requestSent;
    std::function<void(const TransferHead&)> head;
    std::function<void()> data;
    std::function<void(qint64 sent, qint64 total)> uploaded;
    /// None for an answer read to its end; `framingRefused` when its transfer framing alone passed the budget.
    std::function<void(const std::optional<TransportFailure>& failure, bool framingRefused)> ended;
};

} // namespace vantrel
