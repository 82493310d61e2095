// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/WrappingLabel.h"

namespace vantrel {

namespace {

// Answers heightForWidth() from a few earlier measures and asks QLabel only when none was taken
// with the same inputs. Each call reads the label's present state, so no setter has to clear the
// list.
constexpr qsizetype keptMeasures = 4;

} // namespace

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }

// Leaves out height, which is the result. Another property that affects the layout must be
// compared here too, or an outdated height would be returned.
bool WrappingLabel::Measure::sameInputs(const Measure& other) const {
    return width == other.width && text == other.text && font == other.font && dpi == other.dpi &&
           contents == other.contents && margin == other.margin && indent == other.indent &&
           alignment == other.alignment && format == other.format && wraps == other.wraps;
}

int WrappingLabel::heightForWidth(int width) const {
    Measure now{.width = width,
                .text = text(),
                .font = font(),
                .dpi = logicalDpiY(),
                .contents = contentsMargins(),
                .margin = margin(),
                .indent = indent(),
                .alignment = alignment(),
                .format = textFormat(),
                .wraps = wordWrap(),
                .height = 0};
    for (const Measure& measure : std::as_const(m_measures)) {
        if (measure.sameInputs(now))
            return measure.height;
    }
    now.height = QLabel::heightForWidth(width);
    // Drops by age, not by use: with widths 100, 200, 300 and 400 kept, measuring 500 removes 100.
    if (m_measures.size() == keptMeasures)
        m_measures.removeFirst();
    m_measures.append(std::move(now));
    return m_measures.last().height;
}

} // namespace vantrel
