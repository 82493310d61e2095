// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/StreamingTextUpdate.h"

namespace vantrel {

// Compares two texts, equality first because equal ones also pass startsWith: "ab" to "abc"
// appends "c", to "a" replaces.
StreamingTextUpdate StreamingTextUpdate::between(const QString& shown, const QString& next) {
    if (next == shown)
        return {};
    if (next.startsWith(shown))
        return {Kind::append, next.mid(shown.size())};
    return {Kind::replace, next};
}

} // namespace vantrel
