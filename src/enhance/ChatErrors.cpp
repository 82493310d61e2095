// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/ChatErrors.h"

#include "core/ErrorReplyReason.h"
#include "core/Format.h"
#include "core/Graphemes.h"

namespace vantrel {

namespace {

/// What a message quotes of a server's own words: a sentence or two, not a page.
constexpr qsizetype shownReasonLength = 300;

// Fills in every "{status}" in the text. The named placeholder is left alone by QString::arg, so a
// sentence can take the service name first and its status afterwards.
QString withStatus(QString text, int status) {
    return text.replace(QLatin1String("{status}"), QString::number(status));
}

} // namespace

// Built on the first call and kept until the program ends, so the pointer a ChatEndpoint stores
// stays valid. No failure text here holds "{reason}", which is why the default reasons are left
// empty and httpStatus ignores the server's body for these rows.
const ChatErrors& ChatErrors::openRouter() {
    static const ChatErrors errors({
        .name = QStringLiteral("OpenRouter"),
        .keyEnables = QStringLiteral("AI enhancement"),
        .cutOffDetail = QStringLiteral("finish_reason length"),
        .noResponseReason = QStringLiteral("No response from OpenRouter."),
        .otherStatusReason = QStringLiteral("OpenRouter returned HTTP {status}."),
        .rows = {{{401, 403},
                  QStringLiteral(
                      "OpenRouter rejected your API key (expired, revoked, or invalid). Update it in Settings "
                      "\u25B8 LLM \u2014 the transcript was not enhanced."),
                  QStringLiteral("Key rejected \u2014 expired, revoked, or invalid."),
                  {}},
                 {{402},
                  QStringLiteral("OpenRouter reports insufficient credits. Add credits or update your key in Settings "
                                 "\u25B8 LLM \u2014 the transcript was not enhanced."),
                  QStringLiteral("Out of credits."),
                  {}}},
    });
    return errors;
}

// The one row's failure holds both placeholders, so a 401 or 403 shows the server's own reason
// when it gives one and the default reason otherwise. Other statuses, 402 included, get the
// general sentences.
const ChatErrors& ChatErrors::bedrock() {
    static const ChatErrors errors({
        .name = QStringLiteral("Bedrock"),
        .keyEnables = QStringLiteral("the AWS Bedrock (AU) backend"),
        .cutOffDetail = QStringLiteral("reply cut off"),
        .noResponseReason = QStringLiteral("No response from Bedrock endpoint."),
        .otherStatusReason = QStringLiteral("Endpoint returned HTTP {status}."),
        .rows = {{{401, 403},
                  QStringLiteral(
                      "Bedrock rejected the request (HTTP {status}). {reason} The transcript was not enhanced."),
                  QStringLiteral("Key rejected \u2014 check the value in Settings."),
                  QStringLiteral("Check the API key in Settings \u25B8 LLM.")}},
    });
    return errors;
}

// `keyEnables` must read as the end of the sentence, without a full stop: OpenRouter's gives "to
// enable AI enhancement."
Error ChatErrors::missingKey() const {
    return Error::failure(QStringLiteral("No %1 API key set. Add one in Settings \u25B8 LLM to enable %2.")
                              .arg(name(), m_texts.keyEnables),
                          QStringLiteral("missing API key"));
}

// Neither the message nor the detail quotes the key or the characters at fault, so no part of it
// reaches the screen or a log through this error.
Error ChatErrors::unusableKey() const {
    return Error::failure(
        QStringLiteral("The stored %1 API key contains characters that cannot be sent. Enter it again in "
                       "Settings \u25B8 LLM \u2014 the transcript was not enhanced.")
            .arg(name()),
        QStringLiteral("API key with control or non-ASCII characters"));
}

Error ChatErrors::malformedReply() const {
    return Error::failure(
        QStringLiteral("%1 returned an unexpected response. The transcript was not enhanced.").arg(name()),
        QStringLiteral("malformed response"));
}

// The two cases differ in what the user can do: a web page calls for signing in to the network and
// then retrying, while any other unreadable reply leaves only trying again later.
Error ChatErrors::unreadableReply(bool webPage) const {
    if (webPage)
        return Error::failure(
            QStringLiteral("%1 answered with a web page instead of a reply, as a network that asks you to sign in "
                           "does. Open any web page in your browser to sign in to the network, then Retry. The "
                           "transcript was not enhanced.")
                .arg(name()),
            QStringLiteral("reply is a web page"));
    return Error::failure(
        QStringLiteral("%1 sent a reply that could not be read. The transcript was not enhanced; try again later.")
            .arg(name()),
        QStringLiteral("reply is not JSON"));
}

// The detail comes from the service's texts, because the same sentence covers a reply cut for
// length and a stream that closed early.
Error ChatErrors::cutOffReply() const {
    return Error::failure(
        QStringLiteral("%1's reply was cut off before it finished, so the note would be incomplete. The "
                       "transcript was not enhanced.")
            .arg(name()),
        m_texts.cutOffDetail);
}

// The detail names the same finish_reason value that chatjson::isWithheld tests for.
Error ChatErrors::withheldReply() const {
    return Error::failure(
        QStringLiteral("%1 withheld the reply: the service's content filter stopped it. The transcript was "
                       "not enhanced.")
            .arg(name()),
        QStringLiteral("finish_reason content_filter"));
}

// The 1 MiB figure is fixed text in both the message and the detail, so it has to be changed here
// by hand if the reader's limit changes.
Error ChatErrors::oversizedLine() const {
    return Error::failure(
        QStringLiteral("%1 sent a reply line longer than 1 MiB, which cannot be read. The transcript was "
                       "not enhanced.")
            .arg(name()),
        QStringLiteral("stream line over 1 MiB"));
}

// Names no size, so the one sentence fits both the 16 MiB budget of a whole reply and the 64 MiB
// budget of a stream.
Error ChatErrors::oversizedReply() const {
    return Error::failure(
        QStringLiteral("%1 sent a reply far longer than any note, so it was stopped. The transcript was not "
                       "enhanced; try again later.")
            .arg(name()),
        QStringLiteral("reply over its byte budget"));
}

Error ChatErrors::redirected() const {
    return Error::failure(QStringLiteral("%1 answered with a redirect to another address; nothing was sent there. "
                                         "The transcript was not enhanced; try again later.")
                              .arg(name()),
                          QStringLiteral("redirect refused"));
}

// Gives the deadline twice: worded by waitText for the user, and as a plain count in the detail,
// so 300 s reads "no complete reply within 300000 ms".
Error ChatErrors::tooSlow(std::chrono::milliseconds deadline) const {
    return Error::failure(
        QStringLiteral("%1 took longer than %2 to answer, so the request was stopped. The transcript was not "
                       "enhanced; try again later.")
            .arg(name(), format::waitText(deadline)),
        QStringLiteral("no complete reply within %1 ms").arg(deadline.count()));
}

Error ChatErrors::streamError(const std::optional<QString>& reason) const {
    const QString detail = QStringLiteral("error event in the stream");
    // A reason of nothing but white space counts as none; otherwise the message would show an
    // empty pair of quotation marks.
    if (!reason || reason->trimmed().isEmpty())
        return Error::failure(
            QStringLiteral("%1 reported an error while writing the reply. The transcript was not enhanced; try again "
                           "later.")
                .arg(name()),
            detail);
    // Trimming comes before the cut, so leading white space does not use up the 300 allowed. Both
    // values go into a single arg call, which keeps a "%1" or "%2" in the server's words from
    // being taken for a placeholder.
    return Error::failure(QStringLiteral("%1 reported an error while writing the reply: \u201C%2\u201D. The "
                                         "transcript was not enhanced; try again later.")
                              .arg(name(), graphemes::prefix(reason->trimmed(), shownReasonLength)),
                          detail);
}

Error ChatErrors::unreachable(const Error& transport) const {
    // Passed on unchanged, so callers can still tell a cancellation from a failure; wrapped in the
    // sentence below it would be reported as an unreachable service.
    if (transport.isCancellation())
        return transport;
    // The transport message lands in the middle of the text with nothing added after it, so it
    // needs to be a full sentence with its own full stop.
    return Error::failure(QStringLiteral("The request to %1 failed: %2 The transcript was not enhanced. Retry, or "
                                         "choose another back end in Settings \u25B8 LLM.")
                              .arg(name(), transport.message),
                          transport.detail);
}

// The first row listing the status wins, so a status repeated in a later row has no effect there.
// The pointer leads into this object's own table; null tells the caller to use the general
// sentence.
const ChatErrors::StatusRow* ChatErrors::rowFor(int status) const {
    for (const StatusRow& row : m_texts.rows) {
        if (row.statuses.contains(status))
            return &row;
    }
    return nullptr;
}

Error ChatErrors::httpStatus(int status, const QString& body) const {
    const QString detail = QStringLiteral("HTTP %1").arg(status);
    // Tested before the table, here and in keyReason, so a row for 429 would never be reached.
    if (status == 429)
        return Error::failure(
            QStringLiteral("%1 rate limit reached. Wait a moment and try again \u2014 the transcript was "
                           "not enhanced.")
                .arg(name()),
            detail);
    const StatusRow* row = rowFor(status);
    // Covers every status without a row, such as 500. The server's body is not quoted in this
    // case.
    if (!row)
        return Error::failure(
            withStatus(
                QStringLiteral("%1 request failed (HTTP {status}). The transcript was not enhanced.").arg(name()),
                status),
            detail);
    // The status goes in first, so a server reason that holds "{status}" stays as the server wrote it.
    QString message = withStatus(row->failure, status);
    // The body is searched for a reason only when the sentence has a place for one. A Bedrock 403
    // whose body names none reads "Bedrock rejected the request (HTTP 403). Check the API key in
    // Settings ▸ LLM. The transcript was not enhanced."
    if (message.contains(QLatin1String("{reason}")))
        message.replace(QLatin1String("{reason}"), errorReplyReason(body).value_or(row->defaultReason));
    return Error::failure(message, detail);
}

// For OpenRouter, 402 gives "Out of credits." and 500 gives "OpenRouter returned HTTP 500."
QString ChatErrors::keyReason(int status) const {
    if (status == 429)
        return QStringLiteral("Rate limited \u2014 try again shortly.");
    const StatusRow* row = rowFor(status);
    // A row's line is returned as written, so it must not hold a placeholder; only the general
    // line has its status filled in.
    return row ? row->keyReason : withStatus(m_texts.otherStatusReason, status);
}

} // namespace vantrel
