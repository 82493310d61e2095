// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/StopPhraseGate.h"

#include "commands/VoiceCommandStore.h"

#include <utility>

namespace vantrel {

namespace {

// Holds back at most one segment while it may still be the beginning of a stop phrase. Each new
// final is first tried joined to the held one, then, if that neither completes nor extends a
// phrase, on its own, with the held one committed ahead of it. The helpers judge sentence breaks,
// merge two segments and build the step that reports a stop. Finals must arrive in spoken order,
// and release() has to be called at the end or the held words are lost.
bool endsSentence(const QString& text) {
    const QString trimmed = text.trimmed();
    const QStringView after =
        QStringView(trimmed).sliced(VoiceCommandStore::withoutTrailingPunctuation(trimmed).size());
    return after.contains(QLatin1Char('.')) || after.contains(QLatin1Char('!')) || after.contains(QLatin1Char('?')) ||
           after.contains(QChar(0x2026));
}

// Leading spaces and punctuation are skipped and the first other character decides: "(Then" gives
// true, "5 mg" and an empty text give false.
bool startsSentence(const QString& text) {
    for (const QChar c : text) {
        if (c.isLetter())
            return c.isUpper();
        if (!c.isSpace() && !c.isPunct())
            return false;
    }
    return false;
}

/// The held final and the next as one segment, the punctuation between them dropped: the recogniser ends
/// each final with a mark of its own.
TranscriptSegment joined(const TranscriptSegment& held, const TranscriptSegment& next) {
    // Fields not set here keep the values of `next`.
    TranscriptSegment both = next;
    both.text = VoiceCommandStore::withoutTrailingPunctuation(held.text) + QLatin1Char(' ') + next.text;
    both.startTime = held.startTime;
    both.words = held.words + next.words;
    return both;
}

StopPhraseGate::Step stopAt(const TrailingCommandMatch& match, const TranscriptSegment& carrier) {
    StopPhraseGate::Step step;
    step.stopPhrase = match.phrase;
    if (!match.textBefore.isEmpty()) {
        TranscriptSegment before = carrier;
        before.text = match.textBefore;
        step.beforePhrase = before;
    }
    return step;
}

} // namespace

StopPhraseGate::Step StopPhraseGate::take(const TranscriptSegment& final, const QList<VoiceCommand>& commands) {
    // Empties the gate up front, so a path that returns without setting m_held leaves nothing
    // waiting.
    std::optional<TranscriptSegment> held = std::exchange(m_held, std::nullopt);
    if (!held)
        return takeAlone(final, commands);
    // Both signs are needed for a break, as a mark or a capital alone may come from the
    // recogniser: "Stop." then "recording" is still joined.
    if (!(endsSentence(held->text) && startsSentence(final.text))) {
        const TranscriptSegment both = joined(*held, final);
        if (const auto match = VoiceCommandStore::matchTrailingCommand(both.text, commands))
            return stopAt(*match, both);
        // The phrase grows across finals, unless the newest final starts the phrase afresh by itself.
        if (VoiceCommandStore::endsWithCommandStart(both.text, commands) &&
            !VoiceCommandStore::endsWithCommandStart(final.text, commands)) {
            m_held = both;
            return {};
        }
    }
    Step step = takeAlone(final, commands);
    // Goes in front even when `final` stops the recording or is held itself, which keeps the
    // spoken order.
    step.commit.prepend(*held);
    return step;
}

StopPhraseGate::Step StopPhraseGate::takeAlone(const TranscriptSegment& final, const QList<VoiceCommand>& commands) {
    if (const auto match = VoiceCommandStore::matchTrailingCommand(final.text, commands))
        return stopAt(*match, final);
    if (VoiceCommandStore::endsWithCommandStart(final.text, commands)) {
        m_held = final;
        return {};
    }
    return {{final}, std::nullopt, std::nullopt};
}

std::optional<TranscriptSegment> StopPhraseGate::release() { return std::exchange(m_held, std::nullopt); }

} // namespace vantrel
