// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/ChatStreamParser.h"

#include "core/Trim.h"
#include "enhance/ChatCompletionJson.h"
#include "enhance/ChatErrors.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace vantrel {

namespace {

bool looksLikePath(const QString& name) {
    return name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('~')) ||
           name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('\\')) ||
           (name.size() > 2 && name.at(1) == QLatin1Char(':') && name.at(2) == QLatin1Char('/'));
}

/// What the status and version label may show of the stream's "model": a local server often reports the path
/// of the file it loaded, which says more about the machine than about the model.
QString shownModelName(const QString& reported) {
    if (!looksLikePath(reported))
        return reported;
    return QFileInfo(QString(reported).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
}

} // namespace

ChatStreamParser::ChatStreamParser(QString requestedModelId, const ChatErrors& errors, Callbacks callbacks)
    : m_errors(errors), m_callbacks(std::move(callbacks)), m_modelName(std::move(requestedModelId)) {}

ChatStreamParser::State ChatStreamParser::feed(const QByteArray& bytes) {
    if (m_state != State::reading)
        return m_state;
    m_pending += bytes;
    if (m_atStart) {
        // The event-stream format allows one byte order mark before the first line; left in, it hides that line.
        static constexpr QByteArrayView byteOrderMark("\xEF\xBB\xBF");
        if (m_pending.size() < byteOrderMark.size() && byteOrderMark.startsWith(m_pending))
            return m_state;
        if (m_pending.startsWith(byteOrderMark))
            m_pending.remove(0, byteOrderMark.size());
        m_atStart = false;
    }
    const char* const begin = m_pending.constData();
    const char* const end = begin + m_pending.size();
    const char* lineStart = begin;
    const char* cursor = begin + m_scanned;
    for (;;) {
        cursor = std::find_if(cursor, end, [](char c) { return c == '\n' || c == '\r'; });
        // A CR as the last byte may be the first half of a CRLF split across two chunks.
        if (cursor == end || (*cursor == '\r' && cursor + 1 == end))
            break;
        const QByteArrayView line(lineStart, cursor - lineStart);
        cursor += (*cursor == '\r' && cursor[1] == '\n') ? 2 : 1;
        lineStart = cursor;
        handleLine(line);
        if (m_state != State::reading)
            return m_state;
    }
    m_scanned = cursor - lineStart;
    m_pending.remove(0, lineStart - begin);
    if (m_pending.size() > maxLineBytes)
        fail(m_errors.oversizedLine());
    return m_state;
}

ChatStreamParser::State ChatStreamParser::finish() {
    if (m_state != State::reading)
        return m_state;
    const QByteArray rest = std::exchange(m_pending, {});
    // Bytes after the last line end, or data lines without the blank line after them: the body stopped inside an
    // event, which is a reply cut off however much of it came.
    const bool insideEvent = !trim::spacesAndTabs(rest).isEmpty() || m_hasData;
    m_ending = true;
    handleLine(QByteArrayView(rest).endsWith('\r') ? QByteArrayView(rest).chopped(1) : QByteArrayView(rest));
    // The body may end without the blank line after its last event.
    if (m_state == State::reading)
        dispatchEvent();
    if (m_state == State::reading)
        fail(m_text.isEmpty() && !insideEvent ? m_errors.malformedReply() : m_errors.cutOffReply());
    return m_state;
}

void ChatStreamParser::handleLine(QByteArrayView line) {
    static constexpr QByteArrayView field("data");
    if (line.size() > maxLineBytes) {
        fail(m_errors.oversizedLine());
        return;
    }
    if (line.isEmpty()) {
        dispatchEvent();
        return;
    }
    // Other fields (event, id, retry) and comments say nothing about the reply.
    if (!line.startsWith(field) || (line.size() > field.size() && line.at(field.size()) != ':'))
        return;
    QByteArrayView value = line.sliced(std::min(line.size(), field.size() + 1));
    if (value.startsWith(' '))
        value = value.sliced(1);
    // The terminator needs no blank line after it: a server that holds the stream open there still ended it.
    if (!m_hasData && trim::spacesAndTabs(value) == QByteArrayView("[DONE]")) {
        end();
        return;
    }
    if (m_hasData)
        m_data += '\n';
    m_data += value;
    m_hasData = true;
    if (m_data.size() > maxLineBytes)
        fail(m_errors.oversizedLine());
}

void ChatStreamParser::dispatchEvent() {
    if (!std::exchange(m_hasData, false))
        return;
    const QByteArray data = std::exchange(m_data, {});
    const QByteArrayView payload = trim::spacesAndTabs(data);
    if (payload.isEmpty())
        return;
    if (payload == QByteArrayView("[DONE]")) {
        end();
        return;
    }
    handlePayload(payload);
}

void ChatStreamParser::handlePayload(QByteArrayView payload) {
    const QJsonDocument document = chatjson::parse(payload);
    if (!document.isObject()) {
        // At the end of the body an event that does not parse is most likely one the body stopped inside.
        fail(m_ending ? m_errors.cutOffReply() : m_errors.malformedReply());
        return;
    }
    const QJsonObject event = document.object();

    if (const QJsonValue error = event.value(QLatin1String("error")); error.isObject()) {
        const QJsonValue reason = error.toObject().value(QLatin1String("message"));
        fail(m_errors.streamError(reason.isString() ? std::optional<QString>(reason.toString()) : std::nullopt));
        return;
    }
    if (const QString reported = shownModelName(event.value(QLatin1String("model")).toString()); !reported.isEmpty())
        m_modelName = reported;

    const QJsonArray choices = event.value(QLatin1String("choices")).toArray();
    if (choices.isEmpty() || !choices.first().isObject())
        return;
    const QJsonObject choice = choices.first().toObject();
    const QJsonValue delta = choice.value(QLatin1String("delta"));
    const QJsonValue content = delta.toObject().value(QLatin1String("content"));
    if (delta.isObject() && content.isString())
        appendPiece(content.toString());
    if (chatjson::isCutForLength(choice))
        fail(m_errors.cutOffReply());
    else if (chatjson::isWithheld(choice))
        fail(m_errors.withheldReply());
}

void ChatStreamParser::appendPiece(const QString& piece) {
    if (!m_sawFirstToken && !piece.isEmpty()) {
        m_sawFirstToken = true;
        if (m_callbacks.onFirstToken)
            m_callbacks.onFirstToken();
    }
    if (m_text.size() + piece.size() > chatjson::maxReplyChars) {
        fail(m_errors.oversizedReply());
        return;
    }
    m_text += piece;
    if (m_callbacks.onPartialText)
        m_callbacks.onPartialText(m_text);
}

void ChatStreamParser::end() {
    if (m_text.isEmpty())
        fail(m_errors.malformedReply());
    else
        m_state = State::finished;
}

void ChatStreamParser::fail(Error error) {
    m_text.clear();
    m_error = std::move(error);
    m_state = State::failed;
}

} // namespace vantrel
