// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/PromptPreset.h"

#include <QToolButton>

namespace vantrel {

/// The prompt menu of the control bar: the selected preset's title (or "Select prompt") and one item each.
class PromptPicker : public QToolButton {
    Q_OBJECT

public:
    explicit PromptPicker(QWidget* parent = nullptr);

    void setPresets(const QList<PromptPreset>& presets, const QString& selectedKey);
    /// The menu's item texts in order, a checked item marked with a leading "✓ ".
    QStringList itemTexts() const;

Q_SIGNALS:
    void presetChosen(const vantrel::PromptPreset& preset);

private:
    QList<PromptPreset> m_presets;
    QString m_selectedKey;
};

} // namespace vantrel
