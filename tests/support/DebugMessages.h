// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "session/SessionStore.h"

#include <QStringList>

namespace vantrel::test {

/// The messages of the session's in-app debug log, oldest first.
inline QStringList debugMessages(const SessionStore& session) {
    QStringList out;
    for (const DebugEvent& event : session.debugEvents())
        out.append(event.message);
    return out;
}

} // namespace vantrel::test
