// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/BedrockStreamParser.h"

#include "enhance/BedrockLLMClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vantrel {

namespace {

// Turns the raw bytes of a server-sent event stream into reply text. feed() takes chunks cut at
// arbitrary places and hands each complete line to handleLine(); handlePayload() then takes the
// text piece out of a "data:" event, adds it to m_text and runs the callbacks. m_state changes
// once, from reading to finished or failed, and input after that is ignored. finish() belongs at
// the close of the connection, so that a last line without a newline is still read.
QByteArrayView trimSpacesAndTabs(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

} // namespace

BedrockStreamParser::BedrockStreamParser(QString requestedModelId, Callbacks callbacks,
                                         StreamRateLimiter::Uptime uptime)
    : m_callbacks(std::move(callbacks)), m_limiter(StreamRateLimiter::streamInterval, std::move(uptime)),
      m_modelName(std::move(requestedModelId)) {}

BedrockStreamParser::State BedrockStreamParser::feed(const QByteArray& bytes) {
    if (m_state != State::reading)
        return m_state;
    m_pending += bytes;
    qsizetype start = 0;
    for (;;) {
        // Only whole lines are handled: of "data: {}\r\nda" the first line goes through without
        // its \r, and "da" waits in m_pending for the next chunk.
        const qsizetype newline = m_pending.indexOf('\n', start);
        if (newline < 0)
            break;
        QByteArrayView line(m_pending.constData() + start, newline - start);
        if (line.endsWith('\r'))
            line.chop(1);
        start = newline + 1;
        handleLine(line);
        if (m_state != State::reading)
            break;
    }
    m_pending.remove(0, start);
    return m_state;
}

BedrockStreamParser::State BedrockStreamParser::finish() {
    if (m_state != State::reading)
        return m_state;
    const QByteArray rest = std::exchange(m_pending, {});
    handleLine(QByteArrayView(rest).endsWith('\r') ? QByteArrayView(rest).chopped(1) : QByteArrayView(rest));
    if (m_state == State::reading)
        end();
    return m_state;
}

void BedrockStreamParser::handleLine(QByteArrayView line) {
    static constexpr QByteArrayView prefix("data:");
    if (!line.startsWith(prefix))
        return;
    const QByteArrayView payload = trimSpacesAndTabs(line.sliced(prefix.size()));
    if (payload.isEmpty())
        return;
    if (payload == QByteArrayView("[DONE]")) {
        end();
        return;
    }
    handlePayload(payload);
}

void BedrockStreamParser::handlePayload(QByteArrayView payload) {
    QJsonParseError parseError{};
    // A payload that is not a JSON object is skipped and the stream goes on; it does not fail the
    // reply.
    const QJsonDocument document = QJsonDocument::fromJson(payload.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject event = document.object();

    if (event.value(QLatin1String("error")).isObject()) {
        // The server's message is not shown: every description of a failed enhance is our own sentence.
        fail(BedrockLLMClient::httpStatusError(502, {}));
        return;
    }
    if (event.value(QLatin1String("model")).isString())
        m_modelName = event.value(QLatin1String("model")).toString();

    const QJsonArray choices = event.value(QLatin1String("choices")).toArray();
    // An event without choices adds no text, but a model name it carried has already been kept.
    if (choices.isEmpty() || !choices.first().isObject())
        return;
    const QJsonValue delta = choices.first().toObject().value(QLatin1String("delta"));
    const QJsonValue content = delta.toObject().value(QLatin1String("content"));
    if (!delta.isObject() || !content.isString())
        return;
    const QString piece = content.toString();
    if (!m_sawFirstToken && !piece.isEmpty()) {
        m_sawFirstToken = true;
        if (m_callbacks.onFirstToken)
            m_callbacks.onFirstToken();
    }
    m_text += piece;
    // The limiter is asked for every piece, and a piece it holds back shows only in a later
    // partial text. The last partial text may therefore lack the end of the reply.
    if (m_limiter.shouldEmit() && m_callbacks.onPartialText)
        m_callbacks.onPartialText(m_text);
}

void BedrockStreamParser::end() {
    // A stream that ends without any text is a failure, not an empty reply.
    if (m_text.isEmpty())
        fail(BedrockLLMClient::malformedResponseError());
    else
        m_state = State::finished;
}

void BedrockStreamParser::fail(Error error) {
    // Text gathered before the failure is dropped, so a failed parser holds an error and no
    // partial reply.
    m_text.clear();
    m_error = std::move(error);
    m_state = State::failed;
}

} // namespace vantrel
