// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

namespace vantrel {

/// The error's full description for a log line: its message, then its technical detail in parentheses.
inline QString loggedError(const Error& error) {
    return error.detail.isEmpty() ? error.message
                                  : error.message + QStringLiteral(" (") + error.detail + QLatin1Char(')');
}

} // namespace vantrel
