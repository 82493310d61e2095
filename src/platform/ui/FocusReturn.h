// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace vantrel {

/**
 * When `window` (a question, a sheet, a window of its own) closes, gives the keyboard back to the control that had
 * it when this was called, or to `fallback` where that control has gone, hidden or been disabled meanwhile, and
 * activates its window again: without a window manager nothing else would, and the window's shortcuts would
 * stay dead until a click. Another of the application's windows that took the keyboard meanwhile keeps it. Call
 * as `window` opens. GUI thread.
 */
void returnFocusWhenClosed(QWidget* window, QWidget* fallback = nullptr);

} // namespace vantrel
