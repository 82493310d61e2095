// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ChoiceButton.h"

namespace vantrel {

// A push button made checkable, carrying the role its creator chose for it.
ChoiceButton::ChoiceButton(const QString& text, Reads reads, QWidget* parent)
    : QPushButton(text, parent), m_reads(reads) {
    setCheckable(true);
}

} // namespace vantrel
