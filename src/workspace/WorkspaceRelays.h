// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace vantrel {

class SessionStore;

/**
 * Carry background progress to the session. Each call may come from any thread (a model runtime, a
 * download, a provider's stream); it captures the values, queues one change on the session's thread and
 * returns at once. Changes queued by one caller apply in the order queued. The guarded relays drop a report
 * that arrives after its workflow ended, so a late report never undoes a final state.
 */
namespace WorkspaceRelays {

/// Speech-model progress; applied only while the speech model is still preparing.
void speechModelProgress(SessionStore& session, std::optional<double> fraction, const QString& label);
/// Local language-model progress; applied only while the local model is still preparing.
void localModelProgress(SessionStore& session, std::optional<double> fraction, const QString& label);
/// The enhance run's streamed text (em dashes replaced on the caller's thread); applied only while enhancing.
void enhancePartialText(SessionStore& session, const QString& text);
/// The note command's streamed cloud reply; applied only while the command runs.
void commandPartialText(SessionStore& session, const QString& text);
/// The enhance run's privacy stage text (none clears it).
void privacyProgress(SessionStore& session, const std::optional<QString>& text);
void clearStreamingText(SessionStore& session);
void clearPrivacyProgress(SessionStore& session);
/// On-device intent detection and its model download: "Action detection · <label>".
void actionDetectionProgress(SessionStore& session, std::optional<double> fraction, const QString& label);
/// On-device recipient detection: "Reading referral (on-device) · <label>".
void referralReadingProgress(SessionStore& session, std::optional<double> fraction, const QString& label);

} // namespace WorkspaceRelays
} // namespace vantrel
