// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>

class QWidget;

namespace vantrel {

/**
 * Tab and Shift+Tab in reading order: the order in which a view's layouts place its controls (top to bottom,
 * left to right; a grid by rows, a form by its rows), and by their place on screen where no layout places them
 * (rows a list lays out itself, a tab widget's bar beside its pages). Read when the key is pressed, so controls
 * made later (version chips, history rows) take their place without anyone ordering them, and hidden ones
 * (a banner's buttons) stand where they will show. Qt's own chain is creation order.
 *
 * A view routes its focusNextPrevChild() through moveFocus(). GUI thread only.
 */
namespace TabOrder {

/// The widgets under `view` that Tab stops at now (shown, enabled, taking Tab focus), in reading order.
QList<QWidget*> stops(QWidget* view);

/// Moves the focus from the stop under `view` that holds it to the next (or previous) one, from the last to
/// the first and back; false when no widget under `view` takes Tab focus.
bool moveFocus(QWidget* view, bool next);

/// Scrolls every scroll area and list that holds `widget` so that all of it shows (its start, where it is longer
/// than the view).
void bringIntoView(QWidget* widget);

} // namespace TabOrder

} // namespace vantrel
