// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/ui/PresetRow.h"

#include "platform/ui/CapsuleLabel.h"
#include "platform/ui/ClampedLabel.h"
#include "platform/ui/ElidedLabel.h"
#include "platform/ui/FlowLayout.h"
#include "platform/ui/SymbolIcon.h"
#include "prompts/PresetListing.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Builds one row of the preset list from a preset and a flag that says whether it is the active
// one, and reports what the user asks for through signals. The row changes neither the preset nor
// the library: Use, Edit and Delete are only requests to its owner. Edit can come from the button
// or the context menu, Delete only from the menu. Both arguments are read during construction and
// not kept.
const QColor green(0x1b, 0x6b, 0x2c);

// Takes the colour by value, so the caller's colour keeps its own opacity. The range is 0 to 1:
// 0.18 gives the Default badge a faint fill behind text in the full colour.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

/// At most two lines of wrapped plain text in the secondary colour, elided at the end of the second.
ClampedLabel* twoLineDescription(const QString& text, QWidget* parent) {
    auto* label = new ClampedLabel(2, parent);
    label->setObjectName(QStringLiteral("description"));
    QFont font = label->font();
    // Scales from the label's own font, so the text follows the user's font size: 10 points become
    // 9.5.
    font.setPointSizeF(font.pointSizeF() * 0.95);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setText(text);
    return label;
}

} // namespace

PresetRow::PresetRow(const PromptPreset& preset, bool active, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("presetRow"));
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    // A long title is cut at its end, never mid-word without a mark, and never widens the row past the page.
    auto* title = new ElidedLabel(PresetListing::rowTitle(preset), this);
    title->setObjectName(QStringLiteral("title"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titleLine->addWidget(title);
    // The badges and the mark are independent of each other. A preset can show all three, in the
    // order Default, Gallery, active mark, or none.
    if (preset.isDefault) {
        auto* badge =
            new CapsuleLabel(QStringLiteral("Default"), {green, withAlpha(green, 0.18), 0.8, true, 6, 1}, this);
        badge->setObjectName(QStringLiteral("defaultBadge"));
        titleLine->addWidget(badge);
    }
    if (PresetListing::isFromGallery(preset)) {
        const QColor accent = palette().color(QPalette::Highlight);
        auto* badge =
            new CapsuleLabel(QStringLiteral("Gallery"), {accent, withAlpha(accent, 0.15), 0.8, true, 6, 1}, this);
        badge->setObjectName(QStringLiteral("galleryBadge"));
        titleLine->addWidget(badge);
    }
    if (active) {
        auto* mark = new QLabel(this);
        mark->setObjectName(QStringLiteral("activeMark"));
        mark->setPixmap(symbolIcon(QStringLiteral("checkmark.circle.fill"), green).pixmap(14, 14));
        titleLine->addWidget(mark);
    }
    titleLine->addStretch();

    auto* info = new QVBoxLayout;
    info->setSpacing(4);
    info->addLayout(titleLine);
    if (preset.description && !preset.description->isEmpty())
        info->addWidget(twoLineDescription(*preset.description, this));
    // Without tags the whole chip line is left out, so the row does not keep an empty strip and
    // its spacing.
    if (!preset.tags.isEmpty()) {
        auto* chips = new QHBoxLayout;
        chips->setSpacing(4);
        chips->setContentsMargins(0, 2, 0, 0);
        const QColor fill = withAlpha(palette().color(QPalette::WindowText), 0.08);
        for (const QString& tag : preset.tags) {
            auto* chip = new CapsuleLabel(PresetListing::tagChip(tag),
                                          {palette().color(QPalette::WindowText), fill, 0.85, false, 6, 2}, this);
            chip->setObjectName(QStringLiteral("tagChip"));
            chips->addWidget(chip);
        }
        chips->addStretch();
        info->addLayout(chips);
    }

    auto* use = new QPushButton(active ? QStringLiteral("Active") : QStringLiteral("Use"), this);
    use->setObjectName(QStringLiteral("use"));
    // The active preset's button reads "Active" and is disabled, so it cannot send useRequested
    // for a preset already in use.
    use->setEnabled(!active);
    auto* edit = new QPushButton(QStringLiteral("Edit"), this);
    edit->setObjectName(QStringLiteral("edit"));
    for (QPushButton* button : {use, edit}) {
        button->setAutoDefault(false);
        // The buttons can be reached with Tab, but a click does not move the keyboard focus to
        // them.
        button->setFocusPolicy(Qt::TabFocus);
    }

    // The buttons at the right of the text, or under it where a narrow list or a large font leaves the title
    // too little room beside them.
    auto* layout = new FlowLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(10);
    layout->addLayout(info);
    layout->addWidget(use);
    layout->addWidget(edit);
    // Items count from 0 in the order they were added: 0 is the text block, 1 is Use and 2 is
    // Edit. The trailing group starts at 1, so adding an item before Use means changing this
    // number.
    layout->setTrailingFrom(1);

    connect(use, &QPushButton::clicked, this, &PresetRow::useRequested);
    connect(edit, &QPushButton::clicked, this, &PresetRow::editRequested);
}

// Each request builds a new menu, and both entries are forwarded to the row's signals.
void PresetRow::contextMenuEvent(QContextMenuEvent* event) {
    // popup(), not exec(): the menu never runs an event loop of its own.
    auto* menu = new QMenu(this);
    // The menu is a child of the row, so without this attribute every closed menu would stay in
    // memory until the row goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(symbolIcon(QStringLiteral("pencil")), QStringLiteral("Edit")), &QAction::triggered, this,
            &PresetRow::editRequested);
    connect(menu->addAction(symbolIcon(QStringLiteral("trash")), QStringLiteral("Delete")), &QAction::triggered, this,
            &PresetRow::deleteRequested);
    // Returns at once, while the menu is still open; the chosen entry arrives later through the
    // connections above.
    menu->popup(event->globalPos());
}

} // namespace vantrel
