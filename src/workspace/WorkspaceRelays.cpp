// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/WorkspaceRelays.h"

#include "core/Async.h"
#include "enhance/FidelityGuards.h"
#include "session/SessionStore.h"

namespace vantrel::WorkspaceRelays {

namespace {

void relay(SessionStore& session, std::function<void(SessionStore&)> change) {
    SessionStore* target = &session;
    postTo(target, [target, change = std::move(change)] { change(*target); });
}

} // namespace

void speechModelProgress(SessionStore& session, std::optional<double> fraction, const QString& label) {
    relay(session, [fraction, label](SessionStore& s) {
        if (s.modelPrepState().kind == ModelPrepState::Kind::preparing)
            s.setModelPrepState(ModelPrepState::preparing(fraction, label));
    });
}

void localModelProgress(SessionStore& session, std::optional<double> fraction, const QString& label) {
    relay(session, [fraction, label](SessionStore& s) {
        if (s.llmModelPrep().kind == ModelPrepState::Kind::preparing)
            s.setLlmModelPrep(ModelPrepState::preparing(fraction, label));
    });
}

void enhancePartialText(SessionStore& session, const QString& text) {
    const QString shown = guards::replaceEmDashes(text);
    relay(session, [shown](SessionStore& s) {
        if (s.isEnhancing())
            s.setEnhanceStreamingText(shown);
    });
}

void commandPartialText(SessionStore& session, const QString& text) {
    const QString shown = guards::replaceEmDashes(text);
    relay(session, [shown](SessionStore& s) {
        if (s.isRunningCommand())
            s.setEnhanceStreamingText(shown);
    });
}

void privacyProgress(SessionStore& session, const std::optional<QString>& text) {
    relay(session, [text](SessionStore& s) { s.setPrivacyPipelineStatus(text); });
}

void clearStreamingText(SessionStore& session) {
    relay(session, [](SessionStore& s) { s.setEnhanceStreamingText(std::nullopt); });
}

void clearPrivacyProgress(SessionStore& session) {
    relay(session, [](SessionStore& s) { s.setPrivacyPipelineStatus(std::nullopt); });
}

void actionDetectionProgress(SessionStore& session, std::optional<double>, const QString& label) {
    const QString text = QStringLiteral("Action detection · ") + label;
    relay(session, [text](SessionStore& s) { s.setPrivacyPipelineStatus(text); });
}

void referralReadingProgress(SessionStore& session, std::optional<double>, const QString& label) {
    const QString text = QStringLiteral("Reading referral (on-device) · ") + label;
    relay(session, [text](SessionStore& s) { s.setPrivacyPipelineStatus(text); });
}

} // namespace vantrel::WorkspaceRelays
