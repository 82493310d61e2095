// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/PrivacyCaptions.h"

#include "enhance/OnDeviceEnhanceProvider.h"

#include <QLocale>

namespace vantrel {

// Works out the two conditional captions from the switches and one reading of the system model,
// and holds the tab's fixed texts. Redaction gets a caption whenever its switch is on, plain or as
// a warning; drug names get one only as a warning. With both switches on and the model
// unavailable, both warnings open with the same reason.
PrivacyCaptions PrivacyCaptions::of(bool redactPII, bool correctDrugs,
                                    const std::function<SystemLanguageModel::Availability()>& systemModel,
                                    std::optional<double> lastPassSeconds) {
    PrivacyCaptions captions;
    // Returns before systemModel is called, so with both switches off the model's state is never
    // queried.
    if (!redactPII && !correctDrugs)
        return captions;
    // Asked once and kept, so both captions describe the same state.
    const SystemLanguageModel::Availability availability = systemModel();
    const std::optional<QString> reason = OnDeviceEnhanceProvider::systemModelUnavailableReason(availability);
    // Ends in a space because the warnings append their own sentence to it directly; without a
    // reason it is empty and they start with that sentence.
    const QString unavailable =
        reason ? QStringLiteral("System model unavailable \u2014 %1. ").arg(*reason) : QString();
    if (redactPII && !availability.reason) {
        QString text =
            QStringLiteral("System model available \u2014 full on-device redaction runs on this computer before "
                           "each cloud request. ");
        // Tests whether a time is present, not its size, so a pass of 0.0 seconds still shows as a
        // time. One decimal is kept: 2.34 reads 2.3 in an English locale.
        text += lastPassSeconds
                    ? QStringLiteral("The last pass took %1 seconds.").arg(QLocale().toString(*lastPassSeconds, 'f', 1))
                    : QStringLiteral("Each request waits for one on-device pass; its time shows here once one "
                                     "has run.");
        captions.redaction = Caption{text, false};
    } else if (redactPII) {
        // The warning spells out what the regex categories leave unredacted, so it must stay in
        // step with what that fallback really covers.
        captions.redaction = Caption{
            unavailable +
                QStringLiteral("A cloud request stops before anything is sent and asks whether to send it with "
                               "only the regex-detectable categories (phone, email, date of birth, Medicare/SSN) "
                               "redacted. Names and full addresses would then reach the cloud, and the "
                               "completed Enhance shows a warning banner."),
            true};
    }
    // Independent of the redaction branches above, so this caption can appear alone or beside
    // theirs; an available model leaves it unset.
    if (correctDrugs && availability.reason)
        captions.drugNames = Caption{
            unavailable + QStringLiteral("Drug-name correction will not run, and each cloud Enhance will say so."),
            true};
    return captions;
}

QString PrivacyCaptions::redactionDescription() {
    return QStringLiteral("On-device detection of names, addresses, dates of birth, phone numbers, and similar "
                          "identifiers. Replaced with placeholders before the transcript leaves this computer, then "
                          "restored locally in the cloud's response.");
}

QString PrivacyCaptions::backendRemark() {
    return QStringLiteral("With an on-device Enhance backend selected the transcript itself is not sent anywhere. Note "
                          "commands, generated documents and literature searches go out only after you confirm, once "
                          "per session, the service and what is sent; redacted when this switch is on.");
}

QString PrivacyCaptions::drugDescription() {
    return QStringLiteral("On-device detection of medication names mis-spelled by the speech-to-text. Corrected names "
                          "are substituted before the transcript is sent to the cloud LLM.");
}

} // namespace vantrel
