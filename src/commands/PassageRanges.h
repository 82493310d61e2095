// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/TextRange.h"

#include <QString>

#include <utility>

namespace vantrel {

/**
 * Where a line edit cuts the note: the whole sentences around the addressed lines (the passage), and what
 * replaces it. Ranges are UTF-16 offsets into the note; paragraphs end at "\n", "\r", "\r\n" or U+2029.
 * Pure functions.
 */
class PassageRanges {
public:
    /// The paragraph holding `location` (clamped to the last character), without its line end; empty at 0
    /// for an empty note.
    static TextRange paragraphRange(const QString& text, int location);
    /// The sentence of `paragraph` that holds `location` (clamped into it); an empty paragraph as it is.
    static TextRange sentenceRange(const QString& text, TextRange paragraph, int location);
    /// `range` without white space at either end.
    static TextRange trimmedRange(const QString& text, TextRange range);
    /// The sentences from the one at the start of `lines` to the one at its last character, trimmed; empty
    /// at the lines' start when there is none.
    static TextRange passageRange(const QString& text, TextRange lines);
    /**
     * What an edited passage replaces: the passage itself, or, for an empty edit (the passage deleted), the
     * passage with one neighbour: the line end after a whole paragraph (before it, for the note's last
     * paragraph), else a space after it, else a space before it.
     */
    static std::pair<TextRange, QString> passageReplacement(const QString& text, TextRange passage,
                                                            const QString& edited);
};

} // namespace vantrel
