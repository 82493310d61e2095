// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "records/TranscriptSegment.h"

#include <QString>

#include <variant>

namespace vantrel {

/**
 * What a streaming session emits. A partial replaces the previous partial (the live line); a final segment is
 * confirmed and never revised, and drops the current partial; an error ends the session's useful output.
 */
class TranscriptionEvent {
public:
    enum class Kind { partial, final, error, vadStart, vadEnd };

    static TranscriptionEvent partial(QString text) { return TranscriptionEvent(Partial{std::move(text)}); }
    static TranscriptionEvent finalSegment(TranscriptSegment segment) { return TranscriptionEvent(std::move(segment)); }
    static TranscriptionEvent failure(Error error) { return TranscriptionEvent(std::move(error)); }
    static TranscriptionEvent vadStart() { return TranscriptionEvent(VadStart{}); }
    static TranscriptionEvent vadEnd() { return TranscriptionEvent(VadEnd{}); }

    Kind kind() const { return static_cast<Kind>(m_payload.index()); }

    /// The partial text; empty for other kinds.
    QString partialText() const;
    /// The confirmed segment. Only for Kind::final.
    const TranscriptSegment& segment() const { return std::get<TranscriptSegment>(m_payload); }
    /// The failure. Only for Kind::error.
    const Error& error() const { return std::get<Error>(m_payload); }

    bool operator==(const TranscriptionEvent&) const = default;

private:
    struct Partial {
        QString text;
        bool operator==(const Partial&) const = default;
    };
    struct VadStart {
        bool operator==(const VadStart&) const = default;
    };
    struct VadEnd {
        bool operator==(const VadEnd&) const = default;
    };
    // Alternatives in the order of Kind.
    using Payload = std::variant<Partial, TranscriptSegment, Error, VadStart, VadEnd>;

    explicit TranscriptionEvent(Payload payload) : m_payload(std::move(payload)) {}

    Payload m_payload;
};

} // namespace vantrel
