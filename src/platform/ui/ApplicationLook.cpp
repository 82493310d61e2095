// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ApplicationLook.h"

#include <QApplication>
#include <QStyleFactory>

namespace vantrel {

// Builds a fixed light palette and puts it on the application together with the Fusion style. One
// loop fills the active, inactive and disabled groups with the same grounds; the disabled group
// differs in its faded text and its greyer highlight. The applying function sets the style first
// and the palette after it.
QPalette applicationPalette() {
    const QColor ink(0x23, 0x38, 0x38);
    const QColor secondary(0x4f, 0x5e, 0x5b);
    // The ink at alpha 110 of 255, about 43% opaque, so disabled text blends with the ground it is
    // drawn on.
    const QColor faded(0x23, 0x38, 0x38, 110);
    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? faded : ink;
        palette.setColor(group, QPalette::Window, QColor(0xee, 0xf3, 0xf2));
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::AlternateBase, QColor(0xf2, 0xf6, 0xf5));
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, disabled ? faded : secondary);
        palette.setColor(group, QPalette::Button, QColor(0xe0, 0xfa, 0xf0));
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::Light, Qt::white);
        palette.setColor(group, QPalette::Midlight, QColor(0xe4, 0xec, 0xea));
        palette.setColor(group, QPalette::Mid, QColor(0xb4, 0xc4, 0xc1));
        palette.setColor(group, QPalette::Dark, QColor(0x7d, 0x92, 0x8e));
        palette.setColor(group, QPalette::Shadow, QColor(0x3c, 0x4a, 0x48));
        palette.setColor(group, QPalette::Highlight, disabled ? QColor(0xb4, 0xc4, 0xc1) : QColor(0x3d, 0x7a, 0x6c));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, QColor(0x1f, 0x5f, 0x8b));
        palette.setColor(group, QPalette::LinkVisited, QColor(0x5a, 0x3d, 0x8b));
        palette.setColor(group, QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe8));
        // Plain ink in the disabled group as well, so tooltip text is not faded there.
        palette.setColor(group, QPalette::ToolTipText, ink);
    }
    return palette;
}

// The factory returns null when it has no Fusion style; the current style then stays in use.
// Otherwise setStyle() takes ownership of the new object.
void applyApplicationLook() {
    // The look's colours and metrics were chosen with Fusion; a desktop style may draw roles of its own.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    // Outside the condition, so the colours are applied even when Fusion could not be created.
    QApplication::setPalette(applicationPalette());
}

} // namespace vantrel
