// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace vantrel {

/**
 * Reads the clinician's drug list off the GUI thread (DrugLexicon::readUserList, which keeps a list that
 * did not read whole aside) and, when it did not read whole, says so in a warning box over `window`: which
 * names are checked, and where the file as it was is kept. Nothing is shown when it read, or when `window`
 * is gone by then.
 */
void tellWhenTheDrugListDidNotRead(QWidget* window);

} // namespace vantrel
