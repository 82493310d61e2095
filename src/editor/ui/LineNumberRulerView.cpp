// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/LineNumberRulerView.h"

#include "editor/VisualLines.h"
#include "editor/ui/NativeTextEditor.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

#include <cmath>

namespace vantrel {

namespace {

QFont numberFontBeside(const NativeTextEditor* textView) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const qreal editorSize = textView ? textView->font().pointSizeF() : -1;
    font.setPointSizeF(editorSize > 0 ? std::max(9.0, 0.8 * editorSize) : 10.4);
    return font;
}

} // namespace

LineNumberRulerView::LineNumberRulerView(NativeTextEditor* textView)
    : QWidget(textView), m_textView(textView), m_numberColor(palette().color(QPalette::PlaceholderText)) {
    recount();
}

void LineNumberRulerView::recount() {
    m_numberFont = numberFontBeside(m_textView);
    // Counting visual lines lays out the whole note: a hidden ruler waits until it is shown.
    if (!isHidden())
        takeWidthFor(m_textView ? visualLineCount(*m_textView->document()) : 1);
}

void LineNumberRulerView::followChange(const TextChange& change) {
    if (isHidden() || !m_textView)
        return;
    // A change leaves the blocks it touched laid out anew or not at all, and the document updates a block's count
    // only when the block is laid out; the counts of the blocks it did not touch hold, laid out or not.
    const QTextDocument& document = *m_textView->document();
    layOutBlocks(document.findBlock(change.position), document.findBlock(change.position + change.added));
    takeWidthFor(document.lineCount());
}

void LineNumberRulerView::takeWidthFor(int lineCount) {
    const int digits = int(QString::number(lineCount).size());
    const QString sample(std::max(digits, 2), u'8');
    const int thickness = int(std::ceil(QFontMetricsF(m_numberFont).horizontalAdvance(sample))) + 12;
    if (thickness == m_thickness)
        return;
    m_thickness = thickness;
    updateGeometry();
    Q_EMIT thicknessChanged(thickness);
}

void LineNumberRulerView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QColor separator = palette().color(QPalette::Mid);
    separator.setAlphaF(0.4f);
    painter.fillRect(QRect(width() - 1, event->rect().top(), 1, event->rect().height()), separator);
    if (!m_textView)
        return;

    painter.setFont(m_numberFont);
    painter.setPen(m_numberColor);
    const QFontMetricsF metrics(painter.font());
    const int offset = m_textView->viewport()->mapTo(m_textView, QPoint()).y() - y();
    for (const NativeTextEditor::NumberedLine& line : m_textView->visibleLineNumbers()) {
        const QString label = QString::number(line.number);
        const qreal top = line.top + offset + (line.height - metrics.height()) * 0.5;
        const qreal x = m_thickness - 6 - metrics.horizontalAdvance(label);
        painter.drawText(QPointF(x, top + metrics.ascent()), label);
    }
}

} // namespace vantrel
