// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ClampedLabel.h"

#include "platform/ui/ElidedText.h"

#include <QPainter>
#include <QTextLayout>

namespace vantrel {

// Draws a text in a limited number of lines, broken afresh for the width at hand. linesFor() does
// the breaking for both painting and heightForWidth(), so the height matches the lines drawn. The
// size policy set here makes layouts ask for that height, and setText() makes them ask again.
ClampedLabel::ClampedLabel(int maxLines, QWidget* parent) : QWidget(parent), m_maxLines(maxLines) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedLabel::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QStringList ClampedLabel::linesFor(int width) const {
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    // Line breaks inside the text count as spaces: the row shows a preview, not the layout.
    QString flat = m_text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font());
    layout.beginLayout();
    while (lines.size() < m_maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // On the last allowed line, with text left over, the whole rest is elided to the width.
        // With two lines and 50 characters, a second line covering 20 to 39 ends at 40, short of
        // 50, so everything from 20 on goes to elidedText().
        if (lines.size() == m_maxLines - 1 && line.textStart() + line.textLength() < flat.size()) {
            lines.append(fontMetrics().elidedText(flat.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        // A word longer than the width is cut at the edge with an ellipsis rather than clipped.
        lines.append(
            elidedText(fontMetrics(), flat.mid(line.textStart(), line.textLength()).trimmed(), width, Qt::ElideRight));
    }
    layout.endLayout();
    return lines;
}

QStringList ClampedLabel::visibleLines() const { return linesFor(width()); }

int ClampedLabel::heightForWidth(int width) const {
    // An empty text yields no lines but still takes the height of one, so the widget does not
    // collapse.
    return int(std::max<qsizetype>(1, linesFor(width).size())) * fontMetrics().lineSpacing();
}

QSize ClampedLabel::sizeHint() const { return {200, heightForWidth(200)}; }

QSize ClampedLabel::minimumSizeHint() const { return {40, fontMetrics().lineSpacing()}; }

void ClampedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // drawText() takes the baseline, so the first line sits one ascent below the top.
    int y = fontMetrics().ascent();
    for (const QString& line : visibleLines()) {
        painter.drawText(0, y, line);
        y += fontMetrics().lineSpacing();
    }
}

} // namespace vantrel
