// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace vantrel {

/**
 * A failure as the user sees it: `message` is the sentence shown in the app ("The transcript was not
 * enhanced. …"), saying what was not done and where to fix it; `detail` is technical context for the
 * component's log category and never holds clinical text.
 *
 * Each subsystem defines its own error enumeration and turns a case into an Error with its sentence.
 */
struct Error {
    enum class Kind { failure, cancelled };

    Kind kind = Kind::failure;
    QString message;
    QString detail;

    static Error failure(QString message, QString detail = {}) {
        return {Kind::failure, std::move(message), std::move(detail)};
    }
    static Error cancelled() { return {Kind::cancelled, QStringLiteral("Cancelled."), {}}; }
    /// What error() of a successful Result gives: no message and no detail.
    static const Error& none() {
        static const Error empty;
        return empty;
    }

    /// True for a cancelled task or request: workflows log their "stopped by user" line instead of a failure.
    bool isCancellation() const { return kind == Kind::cancelled; }

    bool operator==(const Error&) const = default;
};

/// A value or an Error. Kept minimal: construct from either, test with ok(), read value() or error(). error() of
/// a success is Error::none(), so that a check may print it whatever the outcome.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(Error error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<T>(m_state); }
    T& value() & { return std::get<T>(m_state); }
    T&& value() && { return std::get<T>(std::move(m_state)); }
    const Error& error() const {
        const Error* error = std::get_if<Error>(&m_state);
        return error ? *error : Error::none();
    }

private:
    std::variant<T, Error> m_state;
};

/// Result of an operation that yields nothing but may fail.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return m_error ? *m_error : Error::none(); }

private:
    std::optional<Error> m_error;
};

} // namespace vantrel
