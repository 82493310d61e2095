// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/PassageRanges.h"

#include "platform/TextBoundaries.h"

#include <algorithm>

namespace vantrel {

namespace {

// Turns the lines a command addresses into a range of whole sentences, and later widens a deletion
// so that no stray space or line end stays behind. passageRange() finds the paragraphs at the
// first and last addressed characters, takes the sentence at each place, spans from the start of
// one to the end of the other and trims the result. passageReplacement() takes such a range back
// together with the edited text. The ranges are plain offsets with no link to their text, so a
// range has meaning only for the string it was computed from or one that still matches it there.
bool endsParagraph(QChar c) { return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator; }

} // namespace

TextRange PassageRanges::paragraphRange(const QString& text, int location) {
    const int length = int(text.size());
    if (length == 0)
        return {0, 0};
    // The clamp needs at least one character, hence the early return above. A location at or past
    // the end counts as the last character.
    int at = std::clamp(location, 0, length - 1);
    // The "\n" of a "\r\n" belongs to the paragraph the "\r" ends.
    if (text.at(at) == u'\n' && at > 0 && text.at(at - 1) == u'\r')
        --at;
    // A location on a line end belongs to the paragraph before it: in "ab\ncd", location 2 scans
    // back to 0 and the forward scan stops at once, giving {0, 2}.
    int start = at;
    while (start > 0 && !endsParagraph(text.at(start - 1)))
        --start;
    int end = at;
    while (end < length && !endsParagraph(text.at(end)))
        ++end;
    return {start, end - start};
}

TextRange PassageRanges::sentenceRange(const QString& text, TextRange paragraph, int location) {
    if (paragraph.length == 0)
        return paragraph;
    // The sentence bounds are relative to the paragraph slice, so the location is made relative
    // too: for a paragraph at 10 of length 20, location 35 is clamped to 29 and becomes 19.
    const int at = std::clamp(location, paragraph.location, paragraph.end() - 1) - paragraph.location;
    for (const auto& [start, end] :
         TextBoundaries::sentences(QStringView(text).sliced(paragraph.location, paragraph.length))) {
        if (at >= start && at < end)
            return {paragraph.location + int(start), int(end - start)};
    }
    // When no sentence covers the position, the whole paragraph stands in for it.
    return paragraph;
}

TextRange PassageRanges::trimmedRange(const QString& text, TextRange range) {
    int start = range.location;
    int end = range.end();
    while (start < end && text.at(start).isSpace())
        ++start;
    while (end > start && text.at(end - 1).isSpace())
        --end;
    return {start, end - start};
}

TextRange PassageRanges::passageRange(const QString& text, TextRange lines) {
    const int lastIndex = std::max(0, int(text.size()) - 1);
    // The last addressed character, not the position after it, which could already lie in the next
    // paragraph.
    const int last = lines.length > 0 ? lines.end() - 1 : lines.location;
    const TextRange firstParagraph = paragraphRange(text, lines.location);
    const TextRange lastParagraph = paragraphRange(text, std::min(last, lastIndex));
    const int start = sentenceRange(text, firstParagraph, lines.location).location;
    const int end = sentenceRange(text, lastParagraph, last).end();
    // On blank lines both paragraphs are empty, so start equals end and there is no sentence to
    // trim.
    if (start >= end)
        return {lines.location, 0};
    return trimmedRange(text, {start, end - start});
}

std::pair<TextRange, QString> PassageRanges::passageReplacement(const QString& text, TextRange passage,
                                                                const QString& edited) {
    if (!edited.isEmpty())
        return {passage, edited};
    const int length = int(text.size());
    // Only a passage equal to the untrimmed paragraph takes a line end with it. In "a\nb\nc",
    // deleting "b" widens {2, 1} to {2, 2} and leaves "a\nc"; deleting "c" has no line end after
    // it and takes the one before, {3, 2}, leaving "a\nb".
    if (passage == paragraphRange(text, passage.location)) {
        if (passage.end() >= length)
            return {passage.location > 0 ? TextRange{passage.location - 1, passage.length + 1} : passage, QString()};
        return {{passage.location, passage.length + 1}, QString()};
    }
    // One of the two spaces around a deleted sentence has to go: in "One. Two. Three.", {5, 4}
    // becomes {5, 5} and leaves "One. Three."
    if (passage.end() < length && text.at(passage.end()) == u' ')
        return {{passage.location, passage.length + 1}, QString()};
    // For a sentence at the end of its paragraph: in "Intro. One.", deleting "One." also takes the
    // space at 6.
    if (passage.location > 0 && passage.location <= length && text.at(passage.location - 1) == u' ')
        return {{passage.location - 1, passage.length + 1}, QString()};
    return {passage, QString()};
}

} // namespace vantrel
