// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/DrugListNotice.h"

#include "core/Async.h"
#include "medication/DrugLexicon.h"

#include <QMessageBox>
#include <QWidget>

namespace vantrel {

// Reads the drug list in the background and opens a warning box if the read reports a problem. The
// read lambda captures nothing, so it touches no widget; only the problem text passes to the
// second lambda, which builds the box.
void tellWhenTheDrugListDidNotRead(QWidget* window) {
    // A file read, and a copy kept aside: not on the GUI thread.
    const auto read = [] { return DrugLexicon::readUserList().problem; };
    runToCompletion<std::optional<QString>>(window, read, [window](const std::optional<QString>& problem) {
        if (!problem)
            return;
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Your drug list"),
                                    QStringLiteral("Your drug list did not read whole"), QMessageBox::Ok, window);
        box->setObjectName(QStringLiteral("drugListNotice"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(*problem);
        // Returns at once; the box deletes itself when closed.
        box->open();
    });
}

} // namespace vantrel
