// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace vantrel {

/// Plain text wrapped at the widget's width to at most `maxLines` lines, the last one ending in "…" when the
/// text goes on; as tall as the lines it shows, so none is cut at its top or bottom. Drawn in its foreground role.
/// Outside text (snippet bodies, descriptions) is never read as markup.
class ClampedLabel : public QWidget {
    Q_OBJECT

public:
    ClampedLabel(int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    /// The lines as drawn at the current width.
    QStringList visibleLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int width) const;

    int m_maxLines;
    QString m_text;
};

} // namespace vantrel
