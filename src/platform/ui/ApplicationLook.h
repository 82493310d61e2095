// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>

namespace vantrel {

/**
 * The application's own light look: a complete palette, every role in every colour group, so that no text or
 * ground is left to the desktop's theme. Secondary text (PlaceholderText) keeps 4.5:1 on the window and the
 * light cards and banners drawn on it.
 */
QPalette applicationPalette();

/// Gives the whole application, and every window, sheet, popover and dialog it opens, that look and the style
/// it was drawn for. Called once at start-up, before the first window.
void applyApplicationLook();

} // namespace vantrel
