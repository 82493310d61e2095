// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/ApiKey.h"

#include <algorithm>

namespace vantrel {

// Sorts a stored key into missing, unusable or usable, and keeps its text only when usable.
// Trimming comes first, so "abc\n" is usable as "abc", while "a bc" is unusable.
ApiKey ApiKey::fromStored(const std::optional<QString>& stored) {
    const QString trimmed = stored ? stored->trimmed() : QString();
    if (trimmed.isEmpty())
        return {State::missing, {}};
    if (!isHeaderSafe(trimmed))
        return {State::unusable, {}};
    return {State::usable, trimmed};
}

bool ApiKey::isHeaderSafe(const QString& value) {
    return !value.isEmpty() &&
           std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

} // namespace vantrel
