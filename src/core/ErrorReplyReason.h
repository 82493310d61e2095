// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace vantrel {

/**
 * The server's reason in an OpenAI-style error reply ({"error": {"message": …}}). The reply may be only the
 * first part of a longer body, cut by a byte budget: the reason is read from that part when it is there whole,
 * so a server that pads its reply after the reason still has it shown. None when the reply names no reason.
 */
std::optional<QString> errorReplyReason(const QString& body);

/**
 * A service's own short error in plain text (a "text/plain" answer of one line of at most 300 characters, such
 * as "Down for maintenance until 14:00 AEST. Searches resume then."); none for any other body (a web page, a
 * longer text, padding), which a message does not quote.
 */
std::optional<QString> plainTextReason(const QByteArray& contentType, const QString& body);

/**
 * A server's reason as a message quotes it: spaces and line breaks folded, control characters dropped, and at
 * most `limit` characters, cut after the last whole sentence that fits (or at a word, with an ellipsis).
 */
QString shownReason(const QString& reason, qsizetype limit = 300);

} // namespace vantrel
