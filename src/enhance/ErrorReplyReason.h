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

} // namespace vantrel
