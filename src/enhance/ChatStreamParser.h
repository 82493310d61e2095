// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "enhance/ChatErrors.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

/**
 * Reads the server-sent events of one streamed chat completion as its bytes arrive: each event is handled as
 * soon as the blank line that ends it comes, so text reaches the caller while the stream is still open.
 * Collects the reply text and the model name, calls `onFirstToken` once for the first non-empty piece, and
 * `onPartialText` with the whole text so far after every piece (the caller paces it). A byte order mark before the
 * first line is skipped; lines end at LF, CRLF or a bare CR; the "data" lines of one event are joined with LF, as the
 * event-stream format says; a line or an event longer than `maxLineBytes` fails the stream, and so does a reply text
 * longer than chatjson::maxReplyChars or an event that is not a JSON object: a reply with a piece missing is no reply.
 * Only a reply the server closed with "[DONE]" (its blank line not awaited) is finished: one it cut for length, or a
 * body that ends without the terminator or inside an event, fails as cut off; one its content filter stopped fails as
 * withheld. Each failure is in the words of the endpoint the stream comes from. One parser per stream; not
 * thread-safe.
 */
class ChatStreamParser {
public:
    enum class State { reading, finished, failed };

    static constexpr qsizetype maxLineBytes = 1 << 20;

    struct Callbacks {
        std::function<void()> onFirstToken;
        std::function<void(const QString&)> onPartialText;
    };

    /// `errors` are the failure texts of the endpoint the stream comes from; they must outlive the parser.
    ChatStreamParser(QString requestedModelId, const ChatErrors& errors, Callbacks callbacks);

    /// Handles every complete line in `bytes` (after what was buffered); keeps a trailing partial line.
    State feed(const QByteArray& bytes);
    /// The body ended: handles a last unterminated line; fails unless the stream already ended with "[DONE]".
    State finish();

    State state() const { return m_state; }
    const QString& text() const { return m_text; }
    /// The last "model" the stream reported (a file path reduced to its file name), else the requested model.
    const QString& modelName() const { return m_modelName; }
    /// Set once failed.
    const std::optional<Error>& error() const { return m_error; }

private:
    void handleLine(QByteArrayView line);
    void dispatchEvent();
    void handlePayload(QByteArrayView payload);
    void appendPiece(const QString& piece);
    void end();
    void fail(Error error);

    const ChatErrors& m_errors;
    Callbacks m_callbacks;
    QByteArray m_pending;
    qsizetype m_scanned = 0; ///< bytes at the start of m_pending already known to hold no line end
    QByteArray m_data;       ///< the data lines of the event being read, joined with LF
    bool m_hasData = false;  ///< the event being read has a data line (possibly empty)
    QString m_text;
    QString m_modelName;
    bool m_sawFirstToken = false;
    bool m_atStart = true; ///< nothing read yet: a byte order mark may come first
    bool m_ending = false; ///< finish() is handling what the body left
    State m_state = State::reading;
    std::optional<Error> m_error;
};

} // namespace vantrel
