// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/ConfirmationBox.h"

#include "platform/ui/FocusReturn.h"
#include "platform/ui/QuestionName.h"

#include <QMessageBox>
#include <QPushButton>

namespace vantrel::ConfirmationBox {

// Turns a Confirmation into a message box, opens it and returns while it is still on screen. The
// destructive flag decides the icon, the role of the proceed button and the default button
// together. The box deletes itself on close, so a caller that keeps the pointer must not use it
// after that.
QMessageBox* open(const Confirmation& confirmation, std::function<void()> proceed, QWidget* parent,
                  QWidget* focusAfter) {
    auto* box = new QMessageBox(confirmation.destructive ? QMessageBox::Warning : QMessageBox::Question,
                                QStringLiteral("Vantrel"), confirmation.question, QMessageBox::NoButton, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    nameByQuestion(box);
    QPushButton* go = box->addButton(confirmation.proceedLabel,
                                     confirmation.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    // Enter on a destructive question cancels; proceeding then takes a deliberate choice.
    box->setDefaultButton(confirmation.destructive ? cancel : go);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box, [box, go, proceed = std::move(proceed)] {
        // An empty proceed is allowed: the box then just closes.
        if (box->clickedButton() == go && proceed)
            proceed();
    });
    returnFocusWhenClosed(box, focusAfter);
    box->open();
    return box;
}

} // namespace vantrel::ConfirmationBox
