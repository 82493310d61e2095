// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

/// Reads one secret by account name ("llm-api-key"); nothing when none is stored. Called at every use.
using SecretLookup = std::function<std::optional<QString>(const QString& account)>;

/**
 * A cloud key as a request may carry it. Every reader cleans a stored key the same way: whitespace and line
 * breaks are trimmed at both ends, a blank value counts as missing, and a value with any character outside
 * visible ASCII left is unusable, so it can never add or split a header.
 */
class ApiKey {
public:
    enum class State { missing, unusable, usable };

    static ApiKey fromStored(const std::optional<QString>& stored);
    /// Whether `value` can go into an Authorization header as it is.
    static bool isHeaderSafe(const QString& value);

    State state() const { return m_state; }
    bool isUsable() const { return m_state == State::usable; }
    /// The trimmed key; empty unless usable.
    const QString& value() const { return m_value; }

private:
    ApiKey(State state, QString value) : m_state(state), m_value(std::move(value)) {}

    State m_state;
    QString m_value;
};

} // namespace vantrel
