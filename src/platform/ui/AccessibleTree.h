// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vantrel {

/**
 * What assistive technology sees of the application beyond Qt's own accessibility tree:
 * - every open popover (a popup window that is not a menu or a drop-down's list) is a window of the
 *   application, named by its window title; Qt leaves popup windows out of the tree;
 * - a RowWidgetList is a list whose items are its row widgets, each named by its accessible name or else
 *   by the texts of its labels, with its controls inside;
 * - a question's row of buttons or a tab widget, which hands the focus on to a control of its own, is never
 *   focused itself: only that control is, so what has the focus is never an unnamed panel;
 * - a FittingScrollArea is a region (a section) named by its accessible name, not a filler.
 */
namespace AccessibleTree {

/// Installs the above for the whole application. Call once the QApplication exists, before the first window
/// shows; later calls do nothing. GUI thread only.
void install();

} // namespace AccessibleTree

} // namespace vantrel
