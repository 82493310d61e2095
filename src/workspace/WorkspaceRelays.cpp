// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/WorkspaceRelays.h"

#include "core/Async.h"
#include "enhance/FidelityGuards.h"
#include "session/SessionStore.h"

namespace vantrel::WorkspaceRelays {

namespace {

// Carries progress and streamed text from running workflows into the session: each function packs
// its values into a change and posts it to the session, so the caller does not wait for it.
// Conditions are tested when the change runs, not when it is posted, so an update that arrives
// after its run has ended is dropped.
void relay(SessionStore& session, std::function<void(SessionStore&)> change) {
    SessionStore* target = &session;
    postTo(target, [target, change = std::move(change)] { change(*target); });
}

/// The streamed text is shown only while the run that streams it is still going.
void streamingText(SessionStore& session, const QString& text, bool (SessionStore::*isRunning)() const) {
    const QString shown = guards::replaceEmDashes(text);
    relay(session, [shown, isRunning](SessionStore& s) {
        // The member pointer names the run the text belongs to, so late text of an enhance is not
        // shown because a note command is running.
        if ((s.*isRunning)())
            s.setEnhanceStreamingText(shown);
    });
}

void pipelineStep(SessionStore& session, const QString& step, const QString& label) {
    const QString text = step + QStringLiteral(" · ") + label;
    relay(session, [text](SessionStore& s) { s.setPrivacyPipelineStatus(text); });
}

} // namespace

void speechModelProgress(SessionStore& session, std::optional<double> fraction, const QString& label) {
    relay(session, [fraction, label](SessionStore& s) {
        // Without this test, progress posted just before a cancel or before "ready" would set the
        // state back to "preparing".
        if (s.modelPrepState().kind == ModelPrepState::Kind::preparing)
            s.setModelPrepState(ModelPrepState::preparing(fraction, label));
    });
}

void localModelProgress(SessionStore& session, std::optional<double> fraction, const QString& label) {
    relay(session, [fraction, label](SessionStore& s) {
        // The same rule for the local model: once switching it off has set the state to idle, a
        // report of 0.4 still on its way changes nothing.
        if (s.llmModelPrep().kind == ModelPrepState::Kind::preparing)
            s.setLlmModelPrep(ModelPrepState::preparing(fraction, label));
    });
}

void enhancePartialText(SessionStore& session, const QString& text) {
    streamingText(session, text, &SessionStore::isEnhancing);
}

void commandPartialText(SessionStore& session, const QString& text) {
    streamingText(session, text, &SessionStore::isRunningCommand);
}

void privacyProgress(SessionStore& session, const std::optional<QString>& text) {
    relay(session, [text](SessionStore& s) { s.setPrivacyPipelineStatus(text); });
}

void clearStreamingText(SessionStore& session) {
    // Not tied to a running task, because the text also has to go once the run has ended.
    relay(session, [](SessionStore& s) { s.setEnhanceStreamingText(std::nullopt); });
}

void clearPrivacyProgress(SessionStore& session) {
    relay(session, [](SessionStore& s) { s.setPrivacyPipelineStatus(std::nullopt); });
}

// The fraction is left out because the status is plain text: the label "Loading" gives "Action
// detection · Loading".
void actionDetectionProgress(SessionStore& session, std::optional<double>, const QString& label) {
    pipelineStep(session, QStringLiteral("Action detection"), label);
}

void referralReadingProgress(SessionStore& session, std::optional<double>, const QString& label) {
    pipelineStep(session, QStringLiteral("Reading referral (on-device)"), label);
}

} // namespace vantrel::WorkspaceRelays
