// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/RecipientChipModel.h"

#include "session/SessionStore.h"

namespace vantrel {

namespace {

/// The session's recipient, or a new empty one from a document when there is none.
CorrespondenceRecipient editableRecipient(const SessionStore& session) {
    // Returns a copy, so the setters below change nothing in the session until they hand it back
    // through setRecipient().
    if (const std::optional<CorrespondenceRecipient>& recipient = session.recipient())
        return *recipient;
    // The id is drawn afresh on each call and becomes the recipient's lasting id only when the
    // caller stores the result.
    return {QUuid::createUuid(), QString(), CorrespondenceRecipient::Role::other,
            std::nullopt,        QString(), CorrespondenceRecipient::Source::document};
}

// Also a copy: an edit reaches the session only through setPatient().
PatientIdentity editablePatient(const SessionStore& session) { return session.patient().value_or(PatientIdentity()); }

} // namespace

RecipientChipModel::Shown RecipientChipModel::shown(const SessionStore& session) {
    // Tested first, so a recipient left by an earlier run, even a confirmed one, is hidden until
    // the running detection ends.
    if (session.isDetectingRecipient())
        return Shown::detecting;
    // Tested before the status, so a status still reading proposed or confirmed shows no chip
    // without a recipient behind it.
    if (!session.recipient())
        return Shown::nothing;
    switch (session.recipientStatus()) {
    case RecipientStatus::proposed:
        return Shown::proposal;
    case RecipientStatus::confirmed:
        return Shown::confirmed;
    case RecipientStatus::none:
    case RecipientStatus::dismissed:
        return Shown::nothing;
    }
    // The switch has no default, so a compiler can warn when a new status lacks a case; reaching
    // this point is undefined behaviour.
    Q_UNREACHABLE();
}

QString RecipientChipModel::patientLine(const SessionStore& session) {
    const std::optional<PatientIdentity>& patient = session.patient();
    // Trimming serves the test only; the stored name keeps its spaces.
    if (!patient || patient->name.trimmed().isEmpty())
        return {};
    return patient->displayLine();
}

QString RecipientChipModel::confirmToolTip(const CorrespondenceRecipient& recipient) {
    if (recipient.evidence.isEmpty())
        return QStringLiteral("Confirm recipient");
    return QStringLiteral("\u201C") + recipient.evidence + QStringLiteral("\u201D");
}

bool RecipientChipModel::canUseRecipient(const SessionStore& session) {
    return session.recipient() && !session.recipient()->name.trimmed().isEmpty();
}

void RecipientChipModel::confirm(SessionStore& session, const std::function<void()>& onConfirm) {
    // Written before the callback, so `onConfirm` already finds the recipient confirmed.
    session.setRecipientStatus(RecipientStatus::confirmed);
    // Calling an empty std::function would throw, hence the test.
    if (onConfirm)
        onConfirm();
}

void RecipientChipModel::dismiss(SessionStore& session) { session.setRecipientStatus(RecipientStatus::dismissed); }

void RecipientChipModel::setRecipientName(SessionStore& session, const QString& name) {
    CorrespondenceRecipient recipient = editableRecipient(session);
    // Stored as typed, even when blank, so a field can be emptied while it is edited;
    // refuseBlankName() puts the old name back afterwards.
    recipient.name = name;
    session.setRecipient(recipient);
}

void RecipientChipModel::refuseBlankName(SessionStore& session, const QString& previousName) {
    const std::optional<CorrespondenceRecipient>& recipient = session.recipient();
    // With "Clinic" as the previous name, a name of two spaces becomes "Clinic" again; with a
    // blank previous name the blank one stays.
    if (recipient && recipient->name.trimmed().isEmpty() && !previousName.trimmed().isEmpty())
        setRecipientName(session, previousName);
}

void RecipientChipModel::setRecipientRole(SessionStore& session, CorrespondenceRecipient::Role role) {
    CorrespondenceRecipient recipient = editableRecipient(session);
    recipient.role = role;
    session.setRecipient(recipient);
}

void RecipientChipModel::setRecipientPractice(SessionStore& session, const QString& practice) {
    CorrespondenceRecipient recipient = editableRecipient(session);
    // Only a truly empty text clears the practice: a single space counts as one.
    recipient.practice = practice.isEmpty() ? std::nullopt : std::optional(practice);
    session.setRecipient(recipient);
}

void RecipientChipModel::setPatientName(SessionStore& session, const QString& name) {
    PatientIdentity patient = editablePatient(session);
    patient.name = name;
    session.setPatient(patient);
}

void RecipientChipModel::setPatientDob(SessionStore& session, const QString& dob) {
    PatientIdentity patient = editablePatient(session);
    patient.dob = dob;
    session.setPatient(patient);
}

QString RecipientChipModel::ccText(const SessionStore& session) { return session.ccList().join(QLatin1Char('\n')); }

void RecipientChipModel::setCcText(SessionStore& session, const QString& text) {
    // "a\n\nb" gives three entries, the middle one empty, and an empty text gives one empty entry,
    // which ccText() joins back to an empty text.
    session.setCcList(text.split(QLatin1Char('\n')));
}

} // namespace vantrel
