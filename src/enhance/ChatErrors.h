// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace vantrel {

/**
 * What the failures of one chat-completions service say, to the user and to the key check. The sentences
 * follow one pattern with the service's name in them; the table of HTTP statuses holds only what a service
 * says differently, and any status without a row gets the general sentence.
 */
class ChatErrors {
public:
    /// A status the service explains in its own words. "{status}" and "{reason}" are filled in.
    struct StatusRow {
        QList<int> statuses;
        QString failure;       ///< the completion's sentence
        QString keyReason;     ///< the key check's line
        QString defaultReason; ///< for "{reason}" when the server's reply names none
    };

    struct Texts {
        QString name;              ///< "OpenRouter"
        QString keyEnables;        ///< what a key turns on, ending the missing-key sentence
        QString cutOffDetail;      ///< the log's word for a reply that stopped early
        QString noResponseReason;  ///< the key check's line for a reply that is not HTTP
        QString otherStatusReason; ///< the key check's line for a status without a row
        QList<StatusRow> rows;
    };

    static const ChatErrors& openRouter();
    static const ChatErrors& bedrock();

    const QString& name() const { return m_texts.name; }

    Error missingKey() const;
    Error unusableKey() const;
    Error malformedReply() const;
    /// A reply that is not JSON at all; `webPage` when it is a web page (a network's sign-in page, a proxy's).
    Error unreadableReply(bool webPage) const;
    /// The reply stopped before its end: cut for length, or a stream closed without its terminator.
    Error cutOffReply() const;
    /// The service's content filter stopped the reply.
    Error withheldReply() const;
    /// A line of a streamed reply longer than the reader takes.
    Error oversizedLine() const;
    /// A reply far longer than any note: a server that does not stop.
    Error oversizedReply() const;
    /// The server answered with a redirect, which a request carrying the key never follows.
    Error redirected() const;
    /// No complete reply within `deadline`.
    Error tooSlow(std::chrono::milliseconds deadline) const;
    /// The server ended a streamed reply with an error event; `reason` is its message, when it gave one.
    Error streamError(const std::optional<QString>& reason) const;
    /// The service could not be reached or stopped answering (`transport`, from networkFailure); a cancellation
    /// stays one. Names the service and the steps there are: Retry, or another back end in Settings.
    Error unreachable(const Error& transport) const;
    /// A completion answered with `status`; `body` (empty when not UTF-8), possibly only the first part of the
    /// answer, may give the server's reason.
    Error httpStatus(int status, const QString& body) const;

    /// The key check's line for an answer with `status` outside 2xx.
    QString keyReason(int status) const;
    const QString& noResponseReason() const { return m_texts.noResponseReason; }

private:
    explicit ChatErrors(Texts texts) : m_texts(std::move(texts)) {}

    const StatusRow* rowFor(int status) const;

    Texts m_texts;
};

} // namespace vantrel
