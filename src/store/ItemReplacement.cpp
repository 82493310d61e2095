// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ItemReplacement.h"

namespace vantrel {

bool replaceItem(const ItemCalls& calls, const QByteArray& text) {
    const std::optional<QByteArray> before = calls.read();
    if (!calls.writeText(text))
        return false;
    if (!before || !calls.removeAll())
        return true; // stored; a refused removal only leaves an item of other attributes as it was
    if (calls.writeText(text))
        return true;
    calls.writeBytes(*before);
    return false;
}

} // namespace vantrel
