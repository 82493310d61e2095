// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QKeyEvent;
class QWidget;

namespace vantrel {

/**
 * Shift+F10, the desktop's other key for a context menu beside the Menu key (which the toolkit handles itself):
 * when `event` is that key, opens `widget`'s context menu at its text cursor, as the Menu key does, and returns
 * true. GUI thread.
 */
bool openContextMenuOnShiftF10(QWidget* widget, QKeyEvent* event);

} // namespace vantrel
