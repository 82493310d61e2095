// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QLabel>
#include <QList>
#include <QMargins>

namespace vantrel {

/**
 * A word-wrapped label that measures its height for a width once. QLabel lays its whole text out again for
 * every heightForWidth(), and a layout pass over the window asks each wrapped label several times (a stacked
 * page asks without any cache of its own); a long message then costs a full text layout per question.
 *
 * The measure is kept with everything it depends on (the width, text, font and the screen's resolution, margins,
 * indent, alignment and format), so a change of any of them measures afresh.
 */
class WrappingLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(const QString& text = {}, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

private:
    struct Measure {
        int width;
        QString text;
        QFont font;
        int dpi;
        QMargins contents;
        int margin;
        int indent;
        Qt::Alignment alignment;
        Qt::TextFormat format;
        bool wraps;
        int height;
        bool sameInputs(const Measure& other) const;
    };

    /// The few widths a layout pass tries, newest last.
    mutable QList<Measure> m_measures;
};

} // namespace vantrel
