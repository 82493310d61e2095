// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/PromptPicker.h"

#include "workspace/PromptMenuText.h"

#include <QMenu>

namespace vantrel {

PromptPicker::PromptPicker(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("promptPicker"));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setMaximumWidth(220);
    setMenu(new QMenu(this));
    setPresets({}, {});
}

void PromptPicker::setPresets(const QList<PromptPreset>& presets, const QString& selectedKey) {
    if (presets == m_presets && selectedKey == m_selectedKey && !menu()->isEmpty())
        return;
    m_presets = presets;
    m_selectedKey = selectedKey;
    // The button draws its own menu arrow.
    const PromptPreset* selected = PromptMenuText::selected(presets, selectedKey);
    setText(PromptMenuText::closedTitle(presets, selectedKey));
    setAccessibleName(selected ? QStringLiteral("Prompt: ") + selected->title : text());
    const std::optional<EnhanceProviderID> provider =
        selected ? PromptMenuText::presetProvider(*selected) : std::nullopt;
    setToolTip(provider ? QStringLiteral("This prompt runs on ") + PromptMenuText::label(*provider) : QString());
    menu()->clear();
    for (const PromptPreset& preset : presets) {
        QAction* item = menu()->addAction(PromptMenuText::itemLabel(preset));
        item->setCheckable(true);
        item->setChecked(preset.id == selectedKey);
        connect(item, &QAction::triggered, this, [this, preset] { Q_EMIT presetChosen(preset); });
    }
    if (presets.isEmpty())
        menu()->addAction(QStringLiteral("No prompts"))->setEnabled(false);
}

QStringList PromptPicker::itemTexts() const {
    QStringList texts;
    for (const QAction* item : menu()->actions())
        texts.append((item->isChecked() ? QStringLiteral("\u2713 ") : QString()) + item->text());
    return texts;
}

} // namespace vantrel
