// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/SmartEditReceipt.h"

#include <algorithm>

namespace vantrel {

// Answers questions about a receipt from its stored lists, changing none of them. Undoing an edit
// only adds its id to revertedIds, so what is active is worked out afresh on each call.
int SmartEditsApplied::changeCount() const {
    int count = 0;
    for (const SmartEditReceiptEntry& entry : entries)
        count += int(entry.changes.size());
    return count;
}

QList<SmartEditReceiptEntry> SmartEditReceipt::activeEntries() const {
    QList<SmartEditReceiptEntry> active;
    for (const SmartEditReceiptEntry& entry : entries) {
        if (!revertedIds.contains(entry.smartEditId))
            active.append(entry);
    }
    return active;
}

bool SmartEditReceipt::shouldAutoExpand() const {
    // Tested first, so a chip already shown stays closed even when a first application is active.
    if (hasAutoExpanded)
        return false;
    const QList<SmartEditReceiptEntry> active = activeEntries();
    return std::any_of(active.cbegin(), active.cend(),
                       [](const SmartEditReceiptEntry& entry) { return entry.isFirstApplication; });
}

QList<SmartEdit> SmartEditReceipt::unmatchedEdits() const {
    QList<SmartEdit> unmatched;
    for (const SmartEdit& edit : chain) {
        // Looks through all entries, not just the active ones: an undone edit did match, so it
        // must not be listed as having found nothing.
        const bool hasEntry = std::any_of(entries.cbegin(), entries.cend(), [&](const SmartEditReceiptEntry& entry) {
            return entry.smartEditId == edit.id;
        });
        if (isRuleBearing(edit) && !hasEntry)
            unmatched.append(edit);
    }
    return unmatched;
}

} // namespace vantrel
