// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "session/DebugEvent.h"

#include <QList>
#include <QString>

namespace vantrel {

/// The Logs tab's texts: event times of day with seconds in the user's locale, and the copied log.
class DebugLogText {
public:
    /// The time of day with seconds, no date.
    static QString time(const QDateTime& timestamp);
    /// One line per event, oldest first: time, two spaces, message as it stands; no trailing newline.
    static QString copiedText(const QList<DebugEvent>& oldestFirst);
    /// "12 events".
    static QString countText(qsizetype count);
};

} // namespace vantrel
