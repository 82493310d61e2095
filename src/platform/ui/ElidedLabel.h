// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

namespace vantrel {

/**
 * A one-line label of plain text that shows as much of its text as its width allows, cut at a character
 * boundary where its elide mode says (the end by default) with "…" in place of the rest. While it is cut, the whole
 * text is its tooltip. It asks for its text's width but may be shrunk to the ellipsis, so a long text never widens its
 * row. Its accessible name is the whole text.
 */
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    /// Use this, not setText(): the label's text() is what it shows.
    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    bool isElided() const { return text() != m_fullText; }
    /// Where the text is cut: Qt::ElideMiddle keeps both the start and the end, as of a file name.
    void setElideMode(Qt::TextElideMode mode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_fullText;
    Qt::TextElideMode m_mode = Qt::ElideRight;
};

} // namespace vantrel
