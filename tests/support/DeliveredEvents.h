// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/EventCount.h"

#include <QCoreApplication>
#include <QEvent>

namespace vantrel::test {

/**
 * Turns the event loop until a turn delivers nothing: the queued refreshes a change asked for have run, and so
 * have the layout requests they posted and the ones those posted in turn, each of which waits for a turn of its
 * own. A fixed wait stops where the clock says instead, which on a loaded machine can be halfway down that chain.
 * A timer that is not yet due does not hold it up. False when every one of `turns` turns still delivered events.
 */
[[nodiscard]] inline bool processEventsUntilQuiet(int turns = 1000) {
    for (int turn = 0; turn < turns; ++turn) {
        const EventCount delivered(*QCoreApplication::instance());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the widgets deleteLater() replaced
        if (delivered.count() == 0)
            return true;
    }
    return false;
}

} // namespace vantrel::test
