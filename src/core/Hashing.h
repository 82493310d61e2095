// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHashFunctions>

#include <optional>

namespace vantrel {

/// Hash of an optional value: an absent value hashes differently from any present one in practice.
template <class T>
size_t qHashOptional(const std::optional<T>& value, size_t seed = 0) {
    return value ? qHashMulti(seed, true, *value) : ::qHash(false, seed);
}

} // namespace vantrel
