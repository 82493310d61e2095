// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ResearchReplyReader.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace vantrel {

std::optional<QJsonObject> ResearchReplyReader::feed(const QByteArray& bytes) {
    m_body.append(bytes);
    for (qsizetype end = m_body.indexOf('\n', m_lineStart); end >= 0; end = m_body.indexOf('\n', m_lineStart)) {
        const QByteArray line = m_body.mid(m_lineStart, end - m_lineStart);
        m_lineStart = end + 1;
        if (std::optional<QJsonObject> reply = readLine(line))
            return reply;
    }
    return std::nullopt;
}

std::optional<QJsonObject> ResearchReplyReader::finish() {
    const QJsonDocument whole = QJsonDocument::fromJson(m_body);
    if (whole.isObject())
        return whole.object();
    return readLine(m_body.mid(m_lineStart));
}

std::optional<QJsonObject> ResearchReplyReader::readLine(const QByteArray& line) const {
    if (!line.startsWith("data:"))
        return std::nullopt;
    // Event-stream lines may end in CR LF; the CR is white space to the JSON reader.
    const QJsonDocument data = QJsonDocument::fromJson(line.mid(5).trimmed());
    if (!data.isObject())
        return std::nullopt;
    const QJsonValue id = data.object().value(QStringLiteral("id"));
    // Notifications and the server's own requests come first on a stream; only our answer ends it.
    if (!id.isDouble() || id.toInteger(-1) != m_requestId || data.object().contains(QStringLiteral("method")))
        return std::nullopt;
    return data.object();
}

} // namespace vantrel
