// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/TextRange.h"

#include <QList>

class QTextBlock;
class QTextDocument;

namespace vantrel {

/**
 * The visual lines of a laid-out document: the lines as they wrap at the document's current text width,
 * top to bottom, the way the line-number ruler numbers them and line edits address them.
 *
 * Each range covers the characters of one line, including the line break that ends its paragraph. The
 * empty line after a final line break (and the single line of an empty text) is an empty range at the
 * end of the text. Blocks not laid out yet are laid out first, so lines below the visible area count too.
 */
QList<TextRange> visualLineRanges(const QTextDocument& document);

/// The number of visual lines, at least 1.
int visualLineCount(const QTextDocument& document);

/// The number of visual lines of the blocks above `block` in its document.
int visualLinesBefore(const QTextBlock& block);

/// Lays out the blocks from `first` to `last` (the same or a later block of one document) not laid out yet.
void layOutBlocks(const QTextBlock& first, const QTextBlock& last);

} // namespace vantrel
