// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonObject>

namespace vantrel::chatjson {

/// Far beyond the longest reply a model writes (some 128k tokens of a few characters each): a reply text past
/// it is a server that does not stop, and fails.
inline constexpr qsizetype maxReplyChars = qsizetype(1) << 21;

/**
 * Parses one chat-completion document (a whole reply or one streamed event). Unlike a plain
 * QJsonDocument::fromJson, a U+FEFF inside a string survives: the reply text is exactly what the server sent.
 * An unparsable document gives a null one.
 */
QJsonDocument parse(QByteArrayView json);

/// The server ended this choice because it ran out of tokens: what was sent is only the start of the reply.
bool isCutForLength(const QJsonObject& choice);

/// The server's content filter stopped this choice: the service withheld the reply, whatever part of it came.
bool isWithheld(const QJsonObject& choice);

} // namespace vantrel::chatjson
