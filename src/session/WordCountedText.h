// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/GatheredText.h"

#include <QString>
#include <QStringView>

namespace vantrel {

/**
 * A text and the number of its words (runs of characters between white space), kept in step: each change is
 * counted again only around the span it changed, so a keystroke in a note of thousands of lines recounts a few
 * words, not the note. Changes gather as GatheredText gathers them, so that one does not move the rest of the
 * text either; the size and the words are known without the whole text.
 */
class WordCountedText {
public:
    const QString& text() const { return m_text.text(); }
    qsizetype size() const { return m_text.size(); }
    int words() const { return m_words; }
    QChar at(qsizetype position) const { return m_text.at(position); }
    /// The text with its latest changes perhaps still gathered apart: copied without copying a long text.
    const GatheredText& gathered() const { return m_text; }

    /// Takes `text` in place of the text; the changed span is found by comparing the two. False when equal.
    bool assign(const QString& text);
    /// Replaces the `removed` code units at `position` with `inserted`; the span must lie within the text.
    /// False when it already holds `inserted`.
    bool replace(qsizetype position, qsizetype removed, QStringView inserted);

private:
    GatheredText m_text;
    int m_words = 0;
};

} // namespace vantrel
