// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/PromptPicker.h"

#include "platform/ui/ElidedText.h"
#include "workspace/PromptMenuText.h"

#include <QMenu>
#include <QScreen>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <algorithm>

namespace vantrel {

namespace {

/// The characters of a title the narrowest button still shows before its "…".
constexpr int shortestShownCharacters = 8;
/// The share of the screen's width the widest menu item may take: the menu opens whole beside its button.
constexpr int menuShareDivisor = 2;

} // namespace

PromptPicker::PromptPicker(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("promptPicker"));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setMaximumWidth(widest);
    // It gives up width before the toolbar beside it does.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMenu(new QMenu(this));
    menu()->setToolTipsVisible(true);
    // Fitted to the screen the menu opens on, which may be another than the one it was filled for.
    connect(menu(), &QMenu::aboutToShow, this, &PromptPicker::fillMenu);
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
    QStringList help;
    if (selected)
        help.append(selected->title);
    if (provider)
        help.append(QStringLiteral("This prompt runs on ") + PromptMenuText::label(*provider));
    setToolTip(help.join(u'\n'));
    fillMenu();
}

void PromptPicker::fillMenu() {
    menu()->clear();
    const QScreen* shown = screen();
    const int widest = shown ? shown->availableGeometry().width() / menuShareDivisor : QWIDGETSIZE_MAX;
    const QFontMetrics metrics(menu()->font());
    for (const PromptPreset& preset : std::as_const(m_presets)) {
        const QString label = PromptMenuText::itemLabel(preset);
        QAction* item = menu()->addAction(elidedText(metrics, label, widest, Qt::ElideRight));
        if (item->text() != label)
            item->setToolTip(label);
        item->setCheckable(true);
        item->setChecked(preset.id == m_selectedKey);
        connect(item, &QAction::triggered, this, [this, preset] { Q_EMIT presetChosen(preset); });
    }
    if (m_presets.isEmpty())
        menu()->addAction(QStringLiteral("No prompts"))->setEnabled(false);
}

QStringList PromptPicker::itemTexts() const {
    QStringList texts;
    for (const QAction* item : menu()->actions())
        texts.append((item->isChecked() ? QStringLiteral("\u2713 ") : QString()) + item->text());
    return texts;
}

int PromptPicker::chromeWidth() const {
    return QToolButton::sizeHint().width() - fontMetrics().horizontalAdvance(text());
}

QString PromptPicker::shownTitle() const {
    return elidedText(fontMetrics(), text(), width() - chromeWidth(), Qt::ElideRight);
}

QSize PromptPicker::minimumSizeHint() const {
    const QSize whole = QToolButton::sizeHint();
    const int shortest =
        chromeWidth() + fontMetrics().horizontalAdvance(text().left(shortestShownCharacters) + QChar(0x2026));
    return {std::min(whole.width(), shortest), whole.height()};
}

void PromptPicker::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = shownTitle();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

} // namespace vantrel
