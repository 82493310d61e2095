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
 * Cancel; Escape is Cancel. `proceed` runs when the proceed button was pressed. Deleted when closed.
 */
QMessageBox* open(const Confirmation& confirmation, std::function<void()> proceed, QWidget* parent);

} // namespace ConfirmationBox

} // namespace vantrel
