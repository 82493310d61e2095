// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DictationHistoryItem.h"

namespace vantrel {

/**
 * Where the session's history snapshot goes: the dictation history store implements it.
 *
 * upsert() stores `item`: when an item with the same id is already held, the stored one keeps that item's
 * `createdAt` and gets the current time as `updatedAt`, and replaces it at the front of the history;
 * otherwise it is inserted at the front with both dates set to the current time. It returns the item as
 * stored and never fails from the caller's view (a store that cannot write keeps the item in memory and
 * reports its failure itself). Called on the GUI thread.
 */
class HistorySnapshotTarget {
public:
    virtual ~HistorySnapshotTarget() = default;

    virtual DictationHistoryItem upsert(const DictationHistoryItem& item) = 0;
};

} // namespace vantrel
