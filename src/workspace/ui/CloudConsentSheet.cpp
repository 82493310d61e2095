// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/CloudConsentSheet.h"

#include "platform/ui/QuestionName.h"

#include <QMessageBox>
#include <QPushButton>

namespace vantrel {

// Builds a message box for one consent question, opens it without blocking and turns the button
// pressed into a single answer. The handler owns the moved callback, which therefore lives as long
// as the box.
void askCloudConsent(QWidget* parent, const CloudConsent::Question& question,
                     std::function<void(CloudConsent::Answer)> answer) {
    auto* sheet = new QMessageBox(QMessageBox::Question, QStringLiteral("Vantrel"), question.title(),
                                  QMessageBox::NoButton, parent);
    sheet->setObjectName(QStringLiteral("cloudConsentSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    nameByQuestion(sheet);
    sheet->setTextFormat(Qt::PlainText);
    sheet->setInformativeText(question.explanation());
    QPushButton* send = sheet->addButton(QStringLiteral("Send"), QMessageBox::AcceptRole);
    // Null while redaction is already on; the default button and the handler below both allow for
    // that.
    QPushButton* redactAndSend =
        question.redactionOn ? nullptr
                             : sheet->addButton(QStringLiteral("Turn On Redaction and Send"), QMessageBox::AcceptRole);
    QPushButton* decline = sheet->addButton(QStringLiteral("Don't Send"), QMessageBox::RejectRole);
    // Enter never sends unredacted text by default: it picks redaction where that is offered,
    // otherwise the refusal.
    sheet->setDefaultButton(redactAndSend ? redactAndSend : decline);
    sheet->setEscapeButton(decline);
    QObject::connect(sheet, &QMessageBox::finished, sheet, [sheet, send, redactAndSend, answer = std::move(answer)] {
        const QAbstractButton* chosen = sheet->clickedButton();
        // The check of chosen matters when no button was clicked: with redactAndSend null too, the
        // two nulls would compare equal and count as consent. Whatever matches neither button is a
        // decline.
        answer(chosen == send                      ? CloudConsent::Answer::send
               : chosen && chosen == redactAndSend ? CloudConsent::Answer::turnOnRedactionAndSend
                                                   : CloudConsent::Answer::decline);
    });
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

} // namespace vantrel
