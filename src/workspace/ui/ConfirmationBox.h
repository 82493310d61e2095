// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workspace/Confirmation.h"

#include <functional>

class QMessageBox;
class QWidget;

namespace vantrel {

namespace ConfirmationBox {

/**
 * Opens (never runs in a loop of its own) a box over `parent` with `confirmation`'s proceed button and
 * Cancel; Escape is Cancel. `proceed` runs when the proceed button was pressed. Deleted when closed; the keyboard
 * then goes back to the control that had it, or to `focusAfter` where that one is gone or disabled.
 */
QMessageBox* open(const Confirmation& confirmation, std::function<void()> proceed, QWidget* parent,
                  QWidget* focusAfter = nullptr);

} // namespace ConfirmationBox

} // namespace vantrel
