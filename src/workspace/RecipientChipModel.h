// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/CorrespondenceRecipient.h"

#include <QString>

#include <functional>

namespace vantrel {

class SessionStore;

/**
 * What the recipient chip shows of the session and what its controls write back. The chip keeps nothing of
 * its own but whether its editor is open: every edit lands in the session at once, never changes the
 * recipient's status, and a field written while the session has no recipient (or no patient) makes one first.
 * GUI thread only.
 */
class RecipientChipModel {
public:
    enum class Shown { nothing, detecting, proposal, confirmed };

    /// Detecting wins; then a proposed or confirmed recipient; nothing without a recipient or for none/dismissed.
    static Shown shown(const SessionStore& session);
    /// The patient line under "To: ", or empty when the patient has no name that is not blank.
    static QString patientLine(const SessionStore& session);
    /// The recipient's evidence between quotation marks, or "Confirm recipient" without any.
    static QString confirmToolTip(const CorrespondenceRecipient& recipient);
    /// "Use this recipient" needs a recipient whose trimmed name is not empty.
    static bool canUseRecipient(const SessionStore& session);

    /// Confirms the recipient (unless it already is), then runs `onConfirm` when given.
    static void confirm(SessionStore& session, const std::function<void()>& onConfirm);
    /// Dismisses the recipient; recipient, patient and copies stay in the session.
    static void dismiss(SessionStore& session);

    static void setRecipientName(SessionStore& session, const QString& name);
    /// A recipient left with a blank name gets `previousName` back, unless that is blank too: a letter is
    /// never addressed to nobody.
    static void refuseBlankName(SessionStore& session, const QString& previousName);
    static void setRecipientRole(SessionStore& session, CorrespondenceRecipient::Role role);
    /// An empty text stores no practice; anything else is stored as typed.
    static void setRecipientPractice(SessionStore& session, const QString& practice);
    static void setPatientName(SessionStore& session, const QString& name);
    static void setPatientDob(SessionStore& session, const QString& dob);
    /// The copy list joined with line feeds.
    static QString ccText(const SessionStore& session);
    /// Stores `text` split at every line feed, each piece as typed, empty ones included.
    static void setCcText(SessionStore& session, const QString& text);
};

} // namespace vantrel
