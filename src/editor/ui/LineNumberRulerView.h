// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/TextChange.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

namespace vantrel {

class NativeTextEditor;

/**
 * The ruler beside the note editor that numbers its visual lines (wrapped lines at the current width,
 * from 1 at the top of the note, so a line scrolled into view shows its absolute number). Numbers are
 * right-aligned 6 px from the separator and centred on their line, in a fixed-pitch font of 0.8 × the
 * editor's size (at least 9 pt). The ruler is as wide as "88" (or one "8" per digit of the line count,
 * whichever is wider) plus 12 px.
 *
 * The line count comes from the editor's document, whose plain-text layout keeps each block's count of
 * lines as it lays the block out and sums them. While shown, the ruler keeps those counts exact: it lays
 * out again the blocks each change touched, and the editor has it recount every block when the wrap width
 * or the font change. Its work per keystroke so grows with the change, not with the note.
 *
 * Made and owned by the editor, which places it in its left margin; it follows the editor's text, size
 * and scrolling, and draws only its separator once the editor is gone.
 */
class LineNumberRulerView : public QWidget {
    Q_OBJECT

public:
    explicit LineNumberRulerView(NativeTextEditor* textView);

    /**
     * Takes the number font from the editor's font and, while shown, counts the visual lines of every block
     * (laying out those not laid out yet) and takes the width for that count; emits thicknessChanged when it
     * changed. For when the counts the document keeps no longer hold: the ruler was hidden, or the wrap width
     * or the font changed.
     */
    void recount();
    /**
     * While shown, lays out the blocks the editor's `change` of the text touched (in the text after it), so
     * the document's count of lines holds again, and takes the width for that count; emits thicknessChanged
     * when it changed.
     */
    void followChange(const TextChange& change);
    int thickness() const { return m_thickness; }

    /// The colour of the numbers; the caller repaints after changing it.
    void setNumberColor(const QColor& color) { m_numberColor = color; }

    /// The font of the numbers, as of the last recount().
    const QFont& numberFont() const { return m_numberFont; }

    QSize sizeHint() const override { return {m_thickness, 0}; }

Q_SIGNALS:
    void thicknessChanged(int thickness);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void takeWidthFor(int lineCount);

    QPointer<NativeTextEditor> m_textView;
    QColor m_numberColor;
    QFont m_numberFont; ///< kept, as each keystroke measures with it
    int m_thickness = 0;
};

} // namespace vantrel
