// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>

namespace vantrel {

/**
 * One replacement in a text, in UTF-16 code units: the `removed` units at `position` gave way to `added` new
 * ones. A holder of the text before it needs only the new units to follow, not the whole text.
 */
struct TextChange {
    int position = 0;
    int removed = 0;
    int added = 0;

    /// This change and then `next` (whose position is in the text this one left) as one replacement.
    TextChange followedBy(const TextChange& next) const {
        // The span that either touched, in the text between the two; before and after it nothing changed.
        const int start = std::min(position, next.position);
        const int end = std::max(position + added, next.position + next.removed);
        const int endAfter = end + next.added - next.removed;
        const int growth = added - removed + next.added - next.removed;
        return {start, endAfter - growth - start, endAfter - start};
    }

    bool operator==(const TextChange&) const = default;
};

} // namespace vantrel
