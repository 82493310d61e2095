// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DictationHistoryItem.h"

#include <functional>

class QObject;

namespace vantrel {

/**
 * Where the session's history snapshot goes: the dictation history store implements it.
 *
 * upsert() stores `item`: when an item with the same id is already held, the stored one keeps that item's
 * `createdAt` and gets the current time as `updatedAt`, and replaces it at the front of the history;
 * otherwise it is inserted at the front with both dates set to the current time. It returns the item as
 * stored and never fails from the caller's view (a store that cannot write keeps the item in memory and
 * reports its failure itself). Called on the GUI thread.
 *
 * Handing an item over is not yet having it on disk: isWritten() says whether everything handed over so far has
 * been written, and onWritten() tells each time it has. A target that keeps items in memory only has nothing
 * more to write: it is written as soon as upsert() returns.
 */
class HistorySnapshotTarget {
public:
    virtual ~HistorySnapshotTarget() = default;

    virtual DictationHistoryItem upsert(const DictationHistoryItem& item) = 0;
    /// Whether everything handed over so far is on disk.
    virtual bool isWritten() const { return true; }
    /// Calls `written` (while `context` lives, on the GUI thread) each time isWritten() becomes true after a write.
    virtual void onWritten(QObject* context, std::function<void()> written) {
        (void)context;
        (void)written;
    }
};

} // namespace vantrel
