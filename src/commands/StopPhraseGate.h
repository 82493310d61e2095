// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/VoiceCommand.h"
#include "records/TranscriptSegment.h"

#include <QList>

#include <optional>

namespace vantrel {

/**
 * Decides, final by final, what of a recording reaches the note and whether its speech ends with the stop
 * phrase. Finals come a word or a few at a time, so a final ending in the first words of the phrase is held
 * until the next one shows whether the phrase goes on; it is let through as soon as it does not. A sentence end
 * between two finals (a final ending in ".", "!" or "?" and the next starting with a capital) breaks the phrase.
 * Pure: reads nothing but its arguments and what it holds.
 */
class StopPhraseGate {
public:
    struct Step {
        QList<TranscriptSegment> commit; ///< finals that reach the note now, in order
        /// Then the words spoken before the phrase, in the segment that carried it: they reach the note, but
        /// the segment is no final transcript of its own.
        std::optional<TranscriptSegment> beforePhrase;
        std::optional<QString> stopPhrase; ///< the phrase (trimmed) when the speech so far ends with it
    };

    /// Takes the next final; afterwards held() is what waits for the final after it.
    Step take(const TranscriptSegment& final, const QList<VoiceCommand>& commands);
    /// The held final, if any, which the caller commits when the recording ends; the gate is then empty.
    std::optional<TranscriptSegment> release();
    const std::optional<TranscriptSegment>& held() const { return m_held; }

private:
    /// `final` on its own: stop, hold or let through.
    Step takeAlone(const TranscriptSegment& final, const QList<VoiceCommand>& commands);

    std::optional<TranscriptSegment> m_held;
};

} // namespace vantrel
