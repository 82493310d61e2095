// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace vantrel {

/**
 * One GET of a small document into memory, on the GUI thread with Qt Network. Only https is fetched, or http
 * to a loopback address (local test servers), redirects included. The transfer fails after
 * `inactivityTimeoutMs` without data, when it has not ended `deadlineMs` after the start (a server that
 * drips bytes never trips the first), and as soon as the body grows past `maxBytes`. The HTTP status is not
 * examined: the body answers whatever the status, and the caller decides whether it is usable.
 */
class BoundedFetch {
public:
    struct Options {
        int inactivityTimeoutMs = 60'000;
        qint64 maxBytes = 1 << 20;
        /// Never answer from a local cache, nor keep the answer in one.
        bool networkOnly = false;
        int deadlineMs = 300'000;
    };

    /// The body, or why none came: the error's message says what failed where (the host, a proxy), and
    /// `connectionFault` whether this computer's connection is the cause (nothing answered, or not in time).
    using Done = std::function<void(Result<QByteArray> fetched, bool connectionFault)>;

    /// `done` runs once, later, on `context`'s thread; not at all when `context` is destroyed first, which
    /// also stops the transfer.
    static void get(QNetworkAccessManager* network, const QUrl& url, const Options& options, QObject* context,
                    Done done);
};

} // namespace vantrel
