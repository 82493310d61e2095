// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace vantrel {

/**
 * Reads the reply to one JSON-RPC request of the research service, which answers either with one JSON
 * object or with an event stream that may carry notifications first and may stay open afterwards.
 * Bytes are fed as they arrive; the reply is the first "data:" line whose JSON object carries the
 * request's id, so the caller can stop reading there. A body that is a JSON object as a whole is the
 * reply as well, once the body is complete. Not thread-safe; one reader per reply.
 */
class ResearchReplyReader {
public:
    explicit ResearchReplyReader(qint64 requestId) : m_requestId(requestId) {}

    /// Takes the next bytes; returns the reply as soon as a complete data line holds it.
    std::optional<QJsonObject> feed(const QByteArray& bytes);
    /// The body is complete: the reply from a last unterminated line, or the whole body as one object.
    std::optional<QJsonObject> finish();

private:
    std::optional<QJsonObject> readLine(const QByteArray& line) const;

    qint64 m_requestId;
    QByteArray m_body;
    qsizetype m_lineStart = 0;
};

} // namespace vantrel
