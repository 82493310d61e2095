// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/SpeechProviderPreparation.h"

#include "core/Format.h"
#include "records/PromptPreset.h"
#include "session/SessionStore.h"
#include "speech/TranscriptionError.h"
#include "workspace/PromptMenuText.h"

namespace vantrel {

// Prepares the speech provider and mirrors each stage in the session's status fields. `prepare`
// syncs the prompt selection, marks the preparation as running and starts the load; progress
// reports update the banner, and `finish` either stores the provider or shows the failure.
// `m_isPreparing` and `m_provider` together keep a second load from starting. After a failure both
// are unset, so calling `prepare` again is the way to retry.
void SpeechProviderPreparation::applyStartupStatus() {
    SessionStore& session = m_context.session;
    session.setAudioPipelineStatus(QStringLiteral("UI ready"));
    if (m_provider) {
        session.setTranscriptionStatus(QStringLiteral("Provider ready"));
        session.setParakeetModelStatus(QStringLiteral("Loaded"));
    } else {
        session.setTranscriptionStatus(QStringLiteral("Preparing Parakeet provider"));
        session.setParakeetModelStatus(QStringLiteral("Loading model"));
    }
}

// The prompt sync runs on each call, even when the provider exists. A call made during a running
// preparation gets its `done` at once, without waiting for that preparation to end. `done` may be
// empty.
void SpeechProviderPreparation::prepare(Done done) {
    syncPromptSelection();
    if (m_provider || m_isPreparing) {
        if (done)
            done();
        return;
    }
    SessionStore& session = m_context.session;
    // Set before the load is requested and cleared first thing in `finish`, so it covers the whole
    // span in which a second call must not start another load.
    m_isPreparing = true;
    session.setModelPrepState(ModelPrepState::preparing(std::nullopt, QStringLiteral("Preparing speech model…")));
    session.setParakeetModelStatus(QStringLiteral("Loading Parakeet TDT v3"));
    session.setTranscriptionStatus(QStringLiteral("Downloading/loading model"));
    session.logDebugEvent(QStringLiteral("Preparing Parakeet provider"));
    const QDateTime startedAt = m_context.services.clock->now();

    // The banner's stop action cancels the session's preparation task; a caller that started one keeps it.
    Task task = session.task(SessionStore::Workflow::modelPrep);
    if (!task.isRunning()) {
        task = Task::start();
        session.setTask(SessionStore::Workflow::modelPrep, task);
    }
    // The progress handler captures the session rather than this object, and touches it only
    // inside the posted call.
    SessionStore* target = &session;
    // Reports come from the loader's threads; one that arrives after the preparation ended is dropped.
    DictationServices::ProgressHandler progress = [target](std::optional<double> fraction, const QString& label) {
        postTo(target, [target, fraction, label] {
            // Tested when the posted call runs, not when the report is made: one still queued when
            // `finish` sets ready or failed would otherwise put the banner back to preparing.
            if (target->modelPrepState().kind == ModelPrepState::Kind::preparing)
                target->setModelPrepState(ModelPrepState::preparing(fraction, label));
        });
    };
    m_context.services.loadProvider(
        &m_context.owner, task.token(), std::move(progress),
        [this, task, startedAt, done = std::move(done)](DictationServices::ProviderResult result) {
            finish(task, startedAt, std::move(result));
            if (done)
                done();
        });
}

void SpeechProviderPreparation::finish(const Task& task, QDateTime startedAt,
                                       DictationServices::ProviderResult result) {
    SessionStore& session = m_context.session;
    m_isPreparing = false;
    // A load that succeeds after the user pressed stop is treated as cancelled: its provider is
    // not kept and the session is not marked ready.
    if (result.ok() && !task.isCancelled()) {
        m_provider = std::move(result).value();
        const double elapsed = secondsBetween(startedAt, m_context.services.clock->now());
        session.setModelLoadSeconds(elapsed);
        session.setSpeechProviderReady(true);
        session.setModelPrepState(ModelPrepState::ready());
        session.setParakeetModelStatus(QStringLiteral("Loaded"));
        session.setTranscriptionStatus(QStringLiteral("Provider ready"));
        session.logDebugEvent(QStringLiteral("Parakeet provider ready in ") + format::c("%.2f", elapsed) +
                              QStringLiteral(" s"));
        task.finish();
        return;
    }
    // A cancelled download surfaces as a failed model load, so the task's own state decides.
    const bool cancelled = task.isCancelled() || (!result.ok() && result.error().isCancellation());
    // A stopped load may still carry a successful result, which has no error to read, so the log
    // text then comes from the generic cancellation error.
    const QString description = result.ok() ? Error::cancelled().message : result.error().message;
    // The banner names what went wrong (not pinned, checksum, network, disk space), as the model store said it.
    session.setModelPrepState(ModelPrepState::failed(
        cancelled
            ? QStringLiteral("Download stopped. The speech model is needed to transcribe; retry when you're ready.")
            : QStringLiteral("Couldn't prepare the speech model. ") +
                  TranscriptionError::modelLoadCause(result.error())));
    // `result.error()` above is reached only when not cancelled; as the success branch has already
    // returned, the result is then certain to be a failure.
    session.setParakeetModelStatus(cancelled ? QStringLiteral("Download stopped") : QStringLiteral("Load failed"));
    session.setTranscriptionStatus(QStringLiteral("Provider failed to initialize"));
    session.logDebugEvent(QStringLiteral("Parakeet provider failed: ") + description);
    task.finish();
}

void SpeechProviderPreparation::syncPromptSelection() {
    // The library function may be unset, and calling an empty `std::function` throws, so a missing
    // library counts as an empty one.
    const std::function<QList<PromptPreset>()>& library = m_context.services.promptLibrary;
    const QList<PromptPreset> presets = library ? library() : QList<PromptPreset>();
    // Before the speech provider is prepared, an empty library leaves the offered prompts as they were.
    if (!presets.isEmpty())
        PromptMenuText::syncSelection(m_context.session, presets);
}

} // namespace vantrel
