// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/BusySpinner.h"

namespace vantrel {

BusySpinner::BusySpinner(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 0);
    setFixedSize(28, 8);
    setTextVisible(false);
}

} // namespace vantrel
