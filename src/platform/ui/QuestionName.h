// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QMessageBox;

namespace vantrel {

/// Names `box` for assistive technology by the question it asks (its text up to the first "?", or all of it),
/// rather than by its window title, which names only the application. Call once its text is set.
void nameByQuestion(QMessageBox* box);

} // namespace vantrel
