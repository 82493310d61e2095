// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

namespace vantrel {

/**
 * A push button whose caption shows as much as its width allows, cut at its end with "…": it asks for its whole
 * caption's width but may be shrunk to its icon and the ellipsis, so a long caption never widens its row. Its
 * accessible name is the whole caption; its tooltip stays what the owner sets.
 */
class ElidedButton : public QPushButton {
    Q_OBJECT

public:
    explicit ElidedButton(QWidget* parent = nullptr);

    /// The caption as shown whole, without shortcut marks (an "&" is shown as it is); use this, not setText().
    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// The width a caption of `text` takes beyond the text itself: the icon, padding and frame.
    int chromeWidth() const;
    void elide();

    QString m_fullText;
};

} // namespace vantrel
