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
 * A server's reason as a message quotes it: spaces and line breaks folded, control characters dropped, and at
 * most `limit` characters, cut after the last whole sentence that fits (or at a word, with an ellipsis).
 */
QString shownReason(const QString& reason, qsizetype limit = 300);

} // namespace vantrel
