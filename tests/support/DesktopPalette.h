// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPalette>

namespace vantrel::test {

/// A dark desktop theme's palette as Qt's KDE platform theme hands it to the application under Breeze Dark,
/// PlaceholderText included: that theme leaves it at Qt's default, half-transparent black.
inline QPalette darkDesktopPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(49, 54, 59));
    dark.setColor(QPalette::WindowText, QColor(239, 240, 241));
    dark.setColor(QPalette::Base, QColor(35, 38, 41));
    dark.setColor(QPalette::AlternateBase, QColor(49, 54, 59));
    dark.setColor(QPalette::Text, QColor(252, 252, 252));
    dark.setColor(QPalette::Button, QColor(49, 54, 59));
    dark.setColor(QPalette::ButtonText, QColor(252, 252, 252));
    dark.setColor(QPalette::Highlight, QColor(61, 174, 233));
    dark.setColor(QPalette::HighlightedText, QColor(252, 252, 252));
    dark.setColor(QPalette::ToolTipBase, QColor(49, 54, 59));
    dark.setColor(QPalette::ToolTipText, QColor(252, 252, 252));
    dark.setColor(QPalette::Link, QColor(29, 153, 243));
    dark.setColor(QPalette::LinkVisited, QColor(155, 89, 182));
    dark.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    return dark;
}

} // namespace vantrel::test
