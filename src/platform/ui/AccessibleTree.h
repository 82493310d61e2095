// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vantrel {

/**
 * What assistive technology sees of the application beyond Qt's own accessibility tree:
 * - every open popover (a popup window that is not a menu or a drop-down's list) is a window of the
 *   application, named by its window title; Qt leaves popup windows out of the tree;
 * - a RowWidgetList is a list whose items are its row widgets, each named by its accessible name or else
 *   by the texts of its labels, with its controls inside.
 */
namespace AccessibleTree {

/// Installs the above for the whole application. Call once the QApplication exists, before the first window
/// shows; later calls do nothing. GUI thread only.
void install();

} // namespace AccessibleTree

} // namespace vantrel
