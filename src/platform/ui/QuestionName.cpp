// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/QuestionName.h"

#include <QMessageBox>

namespace vantrel {

void nameByQuestion(QMessageBox* box) {
    const QString text = box->text();
    const qsizetype mark = text.indexOf(u'?');
    // The mark itself is kept: "Delete it? This is final." gives the name "Delete it?".
    box->setAccessibleName(mark < 0 ? text : text.left(mark + 1));
}

} // namespace vantrel
