// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/PromptPreset.h"

#include <QToolButton>

namespace vantrel {

/**
 * The prompt menu of the control bar: the selected preset's title (or "Select prompt") and one item each. A long
 * title is cut at its end with "…", on the button as on the menu's items, so that neither the bar nor the menu
 * grows wider than the window; the whole title is the tooltip and the accessible name.
 */
class PromptPicker : public QToolButton {
    Q_OBJECT

public:
    /// The most width the button takes, in pixels.
    static constexpr int widest = 220;

    explicit PromptPicker(QWidget* parent = nullptr);

    void setPresets(const QList<PromptPreset>& presets, const QString& selectedKey);
    /// The menu's item texts in order, a checked item marked with a leading "✓ ".
    QStringList itemTexts() const;
    /// The title as the button shows it at its present width.
    QString shownTitle() const;

    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void presetChosen(const vantrel::PromptPreset& preset);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// The button's width less its text: padding, border and the menu arrow.
    int chromeWidth() const;
    void fillMenu();

    QList<PromptPreset> m_presets;
    QString m_selectedKey;
};

} // namespace vantrel
