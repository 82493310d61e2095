// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/VisualLines.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace vantrel {

namespace {

/// The block's layout, laid out at the document's width when the document layout has not done it yet.
const QTextLayout* laidOut(const QTextDocument& document, const QTextBlock& block) {
    const QTextLayout* layout = block.layout();
    // No lines is taken to mean not laid out yet; a block that has its lines costs nothing more
    // here.
    if (layout->lineCount() == 0)
        document.documentLayout()->blockBoundingRect(block); // lays the block out as a side effect
    return layout;
}

} // namespace

QList<TextRange> visualLineRanges(const QTextDocument& document) {
    QList<TextRange> ranges;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = laidOut(document, block);
        // Each block but the last is followed by a separator that takes one position in the
        // document.
        const bool endsWithBreak = block.next().isValid();
        const int lines = layout->lineCount();
        for (int i = 0; i < lines; ++i) {
            const QTextLine line = layout->lineAt(i);
            // Only the last line of a wrapped paragraph owns the break. Unwrapped, "ab" above "cd"
            // gives {0, 3} and {3, 2}, so the ranges join without gaps.
            const int breakLength = (endsWithBreak && i == lines - 1) ? 1 : 0;
            // textStart() counts from the start of the block, so the block's position is added to
            // address the whole document.
            ranges.append({block.position() + line.textStart(), line.textLength() + breakLength});
        }
    }
    return ranges;
}

int visualLineCount(const QTextDocument& document) {
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        count += laidOut(document, block)->lineCount();
    return qMax(count, 1);
}

int visualLinesBefore(const QTextBlock& block) {
    const QTextDocument& document = *block.document();
    int count = 0;
    // Stops before `block` itself, so the document's first block gives 0.
    for (QTextBlock above = document.begin(); above.isValid() && above != block; above = above.next())
        count += laidOut(document, above)->lineCount();
    return count;
}

void layOutBlocks(const QTextBlock& first, const QTextBlock& last) {
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        laidOut(*block.document(), block);
        // Tested after the layout, so `last` is included; if `last` is never met, the loop runs to
        // the document's end.
        if (block == last)
            break;
    }
}

} // namespace vantrel
