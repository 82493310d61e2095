// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

/**
 * Cuts a long text into pieces an on-device model with a small context window can take one at a time: at
 * sentence ends where possible, at spaces inside a sentence that is too long, never inside a word. Lengths
 * are counted in characters as the user sees them (grapheme clusters). Pure functions, safe on any thread.
 */
namespace vantrel::TranscriptChunker {

/// The trimmed text in pieces of at most `maxChars` (a single longer word stays whole); none for blank text.
QStringList chunk(const QString& text, qint64 maxChars);

/// The trimmed, non-empty sentences, split at whitespace that follows ".", "!" or "?".
QStringList splitSentences(const QString& text);

/// The words of `sentence` packed greedily into runs of at most `maxChars`, joined by single spaces.
QStringList packWords(const QString& sentence, qint64 maxChars);

} // namespace vantrel::TranscriptChunker
