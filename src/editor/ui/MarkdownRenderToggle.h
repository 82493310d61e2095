// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>

namespace vantrel {

/**
 * The header-row button that switches the note between rendered markdown and raw text: a text-format
 * glyph in a capsule, accent on mint while the note is rendered, muted on white otherwise, drawn faint
 * and disabled while a medication check must be resolved in the raw editor. Its help text says what a
 * click does. It is checked while the note is rendered, so assistive technology reads its state. The host
 * connects clicked() to MarkdownRenderChoice::toggle() with the mode shown before the click.
 */
class MarkdownRenderToggle : public QAbstractButton {
    Q_OBJECT

public:
    explicit MarkdownRenderToggle(QWidget* parent = nullptr);

    void setRendered(bool rendered);
    bool isRendered() const { return isChecked(); }
    /// Disabled while the selected version has medication highlights.
    void setBlockedByMedicationCheck(bool blocked);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    void updateToolTip();
};

} // namespace vantrel
