// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/SmartEditChange.h"

#include "core/Hashing.h"

namespace vantrel {

// Renders a rewrite as one line for display and hashes the change; an inserted text of only spaces
// counts as nothing, so "colour " and " " give "colour".
QString SmartEditChange::summary() const {
    if (note)
        return *note;
    const QString put = inserted.trimmed();
    const QString taken = removed.trimmed();
    return put.isEmpty() ? taken : taken + QStringLiteral(" → ") + put;
}

size_t qHash(const SmartEditChange& change, size_t seed) {
    return qHashOptional(change.note, qHashMulti(seed, change.removed, change.inserted));
}

} // namespace vantrel
