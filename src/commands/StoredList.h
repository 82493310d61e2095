// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Json.h"

#include <QList>

#include <optional>

namespace vantrel {

/// A stored list: a JSON array whose every element `element` reads; nothing when any one is bad.
template <class T>
std::optional<QList<T>> decodeStoredList(const QJsonValue& array, T (*element)(const QJsonValue&)) {
    Result<QList<T>> decoded = json::decode<QList<T>>([&] { return json::readArray<T>(array, element); });
    if (!decoded.ok())
        return std::nullopt;
    return std::move(decoded).value();
}

} // namespace vantrel
