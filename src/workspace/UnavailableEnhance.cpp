// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/UnavailableEnhance.h"

#include "session/SessionStore.h"

namespace vantrel {

namespace {

// Turns an enhance request into a refusal: the session's state picks one of three status lines, a
// matching debug line is logged, and the task is finished within the same call. The transcript is
// tested before the recording, so a recording that has no text yet reports the empty transcript.
// The provider's label goes to the log only; the status line shows the bare reason.
QString label(EnhanceProviderID provider) {
    switch (provider) {
    case EnhanceProviderID::cloud: return QStringLiteral("Cloud (OpenRouter)");
    case EnhanceProviderID::onDevice: return QStringLiteral("On-device (Apple)");
    case EnhanceProviderID::bedrock: return QStringLiteral("Cloud (AWS Bedrock — AU)");
    case EnhanceProviderID::mlxLocal: return QStringLiteral("On-device LLM (MLX)");
    }
    // Reached for a value that has no case above, so the log still names the provider by its raw
    // value.
    return rawValue(provider);
}

} // namespace

QString UnavailableEnhance::unavailableReason(EnhanceProviderID) {
    return QStringLiteral("Enhance is not available in this build yet; the transcript stays as dictated.");
}

void UnavailableEnhance::enhance(const Task& task) {
    if (m_session.displayTranscript().trimmed().isEmpty()) {
        m_session.setEnhancementStatus(QStringLiteral("No transcript to enhance"));
        m_session.logDebugEvent(QStringLiteral("Enhance aborted: transcript is empty"));
    } else if (m_session.isRecording()) {
        m_session.setEnhancementStatus(QStringLiteral("Stop recording before enhancing"));
        m_session.logDebugEvent(QStringLiteral("Enhance aborted: recording still in progress"));
    } else {
        const EnhanceProviderID provider = m_session.selectedEnhanceProviderId();
        const QString reason = unavailableReason(provider);
        m_session.setEnhancementStatus(reason);
        m_session.logDebugEvent(QStringLiteral("Enhance aborted: ") + label(provider) + QStringLiteral(" unavailable — ") +
                                reason);
    }
    // All three branches end here, so the caller's task is finished although nothing ran.
    task.finish();
}

} // namespace vantrel
