// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>

class QWidget;

namespace vantrel {

/**
 * Keeps the top-level `window` within the available geometry of the screen it opens on (without the desktop's
 * panels, and less the title bar and borders of the window manager), each time it is shown: its minimum size
 * and a fixed maximum shrink to that room where they exceed it, so its content (which must scroll where it is
 * taller than the room) keeps every button on screen, and a window placed earlier is moved back inside the
 * available area when it would stand over an edge. The first show sizes it to `preferred` (bounded by the
 * room); an empty `preferred` keeps the size it has. Call once, from the window's constructor.
 */
void keepWithinScreen(QWidget* window, QSize preferred = {});

} // namespace vantrel
