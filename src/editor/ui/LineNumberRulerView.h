// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
 * Made and owned by the editor, which places it in its left margin; it follows the editor's text, size
 * and scrolling, and draws only its separator once the editor is gone.
 */
class LineNumberRulerView : public QWidget {
    Q_OBJECT

public:
    explicit LineNumberRulerView(NativeTextEditor* textView);

    /// Recomputes the width from the visual line count while shown; emits thicknessChanged when it changed.
    void refreshThickness();
    int thickness() const { return m_thickness; }

    /// The colour of the numbers; the caller repaints after changing it.
    void setNumberColor(const QColor& color) { m_numberColor = color; }

    QFont numberFont() const;

    QSize sizeHint() const override { return {m_thickness, 0}; }

Q_SIGNALS:
    void thicknessChanged(int thickness);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<NativeTextEditor> m_textView;
    QColor m_numberColor;
    int m_thickness = 0;
};

} // namespace vantrel
