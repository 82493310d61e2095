// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/DocumentRequest.h"

#include "enhance/FidelityGuards.h"
#include "records/EnhanceBackEnd.h"

namespace vantrel {

namespace {

// Assembles one document request from the dictation, the optional material around it and the
// action's settings. The user message grows block by block, with the request itself last, and a
// block without content is left out, tags included. This instruction refers to the sender block by
// its tag, so the two must change together.
const QString senderInstruction = QStringLiteral(
    "\n\nThe sender's letterhead is in <sender>\u2026</sender>. End the letter with a signature block using the "
    "sender's name, credentials, role, and practice exactly as given there. Never alter or invent any of these "
    "details.");

} // namespace

DocumentRequest DocumentRequest::make(const DetectedIntent& intent, const ActionDefinition& action,
                                      const std::optional<QString>& note, const QString& dictation,
                                      const QStringList& additional, const std::optional<ClinicianProfile>& sender) {
    QString message = QStringLiteral("<dictation>\n") + dictation + QStringLiteral("\n</dictation>");
    // Trimming serves only the test for a blank note; the note itself goes in with its whitespace
    // intact.
    if (note && !note->trimmed().isEmpty())
        message += QStringLiteral("\n\n<note>\n") + *note + QStringLiteral("\n</note>");
    // All reference texts share one block, parted by blank lines: "A" and "B" become "A\n\nB".
    if (!additional.isEmpty())
        message += QStringLiteral("\n\n<additional>\n") + additional.join(QStringLiteral("\n\n")) +
                   QStringLiteral("\n</additional>");
    // One flag decides both the sender block and its instruction, so the prompt cannot ask for a
    // signature from a block that is absent.
    const bool signs = sender && !sender->name.trimmed().isEmpty();
    if (signs)
        message += QStringLiteral("\n\n<sender>\n") + sender->signatureBlock() + QStringLiteral("\n</sender>");
    message += QStringLiteral("\n\n<request>\n") + action.label;
    if (intent.target && !intent.target->isEmpty())
        message += QStringLiteral("\nSubject: ") + *intent.target;
    message += QStringLiteral("\nThe clinician said: \"") + intent.evidence + QStringLiteral("\"\n</request>");

    DocumentRequest request;
    request.userMessage = message;
    // The guards are applied after the sender instruction has been joined on, so they are added to
    // the complete prompt.
    request.systemPrompt =
        guards::appendGuards(signs ? action.generationPrompt + senderInstruction : action.generationPrompt);
    request.modelId = action.generationModelId.isEmpty() ? enhanceBackEnd(EnhanceProviderID::bedrock).defaultModelId
                                                         : action.generationModelId;
    return request;
}

} // namespace vantrel
