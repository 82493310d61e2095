// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/EnhanceRun.h"

#include "core/Format.h"
#include "enhance/EnhanceEstimator.h"
#include "enhance/EnhanceProviderRegistry.h"
#include "enhance/FidelityGuards.h"
#include "enhance/PromptResolution.h"
#include "enhance/StreamingTextPacer.h"
#include "prompts/PromptStore.h"
#include "records/EnhanceBackEnd.h"
#include "records/OnDevice.h"
#include "session/SessionStore.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

namespace vantrel {

namespace {

const QString letterInstruction = QStringLiteral(
    "\n\nThis output is a letter addressed to another clinician. Write the letter body only, in continuous prose. If "
    "it "
    "is a reply to their referral, open by thanking them for referring the patient. Do NOT write a salutation (\"Dear "
    "...\") or a sign-off / signature line, and do not state the recipient's or sender's name \u2014 those are added "
    "automatically.");

// The session keeps one choice per model list; the system model, which has no list, is sent the OpenRouter one.
const QString& chosenModelId(const SessionStore& session, EnhanceModelList models) {
    if (models == EnhanceModelList::bedrock)
        return session.selectedBedrockModelId();
    if (models == EnhanceModelList::local)
        return session.selectedLocalModelId();
    return session.selectedModelId();
}

} // namespace

/// The working values of one run, kept until it ends.
struct EnhanceRun::Run {
    Task task;
    QString preparedText;
    PromptPreset preset;
    EnhanceProviderID backEnd = EnhanceProviderID::bedrock;
    QString modelId;
    QStringList snippets;
    std::optional<CorrespondenceRecipient> letterRecipient;
    std::unique_ptr<MedicationReview> medication; ///< on-device back ends only
    std::unique_ptr<SmartEditChain> smartEdits;
    QStringList directiveNames;
    QDateTime sendTime;
    QDateTime lastProgress;                ///< on-device runs: when the back end last reported progress
    QPointer<QTimer> watch;                ///< the deadline or stall check, ended with the run
    QPointer<StreamingTextPacer> streamed; ///< carries the streamed text here, ended with the run
};

EnhanceRun::EnhanceRun(SessionStore& session, EnhanceProviderRegistry& registry, EnhanceEstimator& estimator,
                       PromptStore& prompts, Neighbours neighbours, const Clock& clock, QObject* parent)
    : QObject(parent), m_session(session), m_registry(registry), m_estimator(estimator), m_prompts(prompts),
      m_neighbours(std::move(neighbours)), m_clock(clock) {
    // A Clear or restore drops the run with its handle: its answer is then ignored, so it is cleared here.
    m_session.addWorkflowClearUp(SessionStore::WorkflowScope::patientWork, this, [this] {
        if (m_session.isEnhancing())
            m_session.setEnhancementStatus(QStringLiteral("Idle"));
        clearShownRun();
    });
}

Error EnhanceRun::emptyReplyError() {
    return Error::failure(QStringLiteral("The model returned an empty reply. The transcript was not enhanced."),
                          QStringLiteral("empty reply"));
}

Error EnhanceRun::tooSlowError(EnhanceProviderID backEnd, std::chrono::milliseconds deadline) {
    return Error::failure(QStringLiteral("%1 took longer than %2 to answer, so Enhance was stopped. The transcript "
                                         "was not enhanced; try again later.")
                              .arg(displayName(backEnd), format::waitText(deadline)),
                          QStringLiteral("no answer within %1 ms").arg(deadline.count()));
}

Error EnhanceRun::stalledError(EnhanceProviderID backEnd, std::chrono::milliseconds limit) {
    return Error::failure(QStringLiteral("%1 made no progress for %2, so Enhance was stopped. The transcript was not "
                                         "enhanced; try again, or choose a cloud back end.")
                              .arg(displayName(backEnd), format::waitText(limit)),
                          QStringLiteral("no progress within %1 ms").arg(limit.count()));
}

double EnhanceRun::secondsSince(const QDateTime& start) const { return double(start.msecsTo(m_clock.now())) / 1000.0; }

Task EnhanceRun::start() {
    SessionStore& session = m_session;
    // One run per session: a second would race the first for the new version, and the task slot would keep
    // only one of them to cancel.
    if (const Task running = session.task(SessionStore::Workflow::enhance);
        running.isRunning() || session.isEnhancing()) {
        session.logDebugEvent(QStringLiteral("Enhance ignored: an enhance is already running"));
        return running;
    }
    auto run = std::make_shared<Run>();
    run->task = Task::start();
    session.setTask(SessionStore::Workflow::enhance, run->task);
    auto refuse = [&](const QString& status, const QString& logLine) {
        session.setEnhancementStatus(status);
        session.logDebugEvent(logLine);
        run->task.finish();
        return run->task;
    };

    const QString input = session.displayTranscript().trimmed();
    if (input.isEmpty())
        return refuse(QStringLiteral("No transcript to enhance"),
                      QStringLiteral("Enhance aborted: transcript is empty"));
    if (session.isRecording())
        return refuse(QStringLiteral("Stop recording before enhancing"),
                      QStringLiteral("Enhance aborted: recording still in progress"));

    run->preset = PromptResolution::resolveSelectedPrompt(session, m_prompts.items());
    run->preparedText = input;
    if (m_neighbours.applyTextReplacements) {
        const auto [replaced, count] = m_neighbours.applyTextReplacements(input);
        run->preparedText = replaced;
        if (count > 0)
            session.logDebugEvent(QStringLiteral("Applied %1 text replacement(s) before enhance").arg(count));
    }

    // Snippets the clinician switched off stay in the cart but are not sent.
    for (const Snippet& snippet : session.contextCart()) {
        if (snippet.enabled)
            run->snippets.append(snippet.body);
    }
    const QStringList& snippets = run->snippets;

    const std::optional<EnhanceProviderID> named =
        run->preset.providerId ? enhanceProviderFromRawValue(*run->preset.providerId) : std::nullopt;
    run->backEnd = named.value_or(session.selectedEnhanceProviderId());
    run->modelId = chosenModelId(session, enhanceBackEnd(run->backEnd).models);
    if (run->preset.providerId && run->preset.modelId)
        run->modelId = *run->preset.modelId;

    EnhanceProvider* provider = m_registry.provider(run->backEnd);
    const QString name = displayName(run->backEnd);
    const std::optional<QString> unavailable =
        provider ? provider->unavailableReason() : QStringLiteral("%1 is not available in this version.").arg(name);
    if (unavailable) {
        // An on-device choice is a promise that the dictation stays on this computer: never another back end.
        QString reason = *unavailable;
        if (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        const QString status = isOnDevice(run->backEnd)
                                   ? QStringLiteral("The on-device model isn't available. %1.").arg(reason)
                                   : *unavailable;
        return refuse(status, QStringLiteral("Enhance aborted: %1 unavailable \u2014 %2").arg(name, *unavailable));
    }

    // A run can take minutes: what was typed is in the history before anything is sent, should the
    // application not live to see the reply.
    session.saveUnsavedNote();
    session.setIsEnhancing(true);
    session.setActiveEnhanceProviderId(run->backEnd);
    session.setEnhanceError(std::nullopt);
    session.setEnhancementStatus(QStringLiteral("Enhancing via ") + name);
    session.logDebugEvent(QStringLiteral("Enhance pressed"));

    const QString providerKey = rawValue(run->backEnd);
    const qsizetype inputLength = run->preparedText.size();
    const auto expansion = m_estimator.expansionEstimate(providerKey, run->modelId, run->preset.id);
    const auto rate = m_estimator.rateEstimate(providerKey, run->modelId);
    const double expected = std::max(1.0, expansion.value * double(inputLength) / rate.value);
    const int evidence = std::min(expansion.count, rate.count);
    if (evidence < 3) {
        session.setEnhanceEstimateText(QStringLiteral("estimating\u2026"));
        session.setEnhanceEstimateSeconds(std::nullopt);
    } else {
        session.setEnhanceEstimateText(QStringLiteral("about ") + EnhanceEstimator::durationLabel(expected));
        session.setEnhanceEstimateSeconds(expected);
    }
    session.setEnhanceGenerationStartedAt(m_clock.now());
    session.logDebugEvent(QStringLiteral("Estimate: %1 (%2 sample(s), %3 chars in)")
                              .arg(*session.enhanceEstimateText())
                              .arg(evidence)
                              .arg(inputLength));
    session.logDebugEvent(QStringLiteral("Sending transcript to %1 with prompt %2, %3")
                              .arg(name, run->preset.id,
                                   snippets.isEmpty() ? QStringLiteral("no context cart")
                                                      : QStringLiteral("%1 cart snippet(s)").arg(snippets.size())));

    run->sendTime = m_clock.now();
    session.setPrivacyPipelineStatus(std::nullopt);
    session.setEnhanceStreamingText(std::nullopt);

    if (session.recipientStatus() == RecipientStatus::confirmed)
        run->letterRecipient = session.recipient();
    const QString prompt = assembleSystemPrompt(*run);

    EnhanceRequest request;
    request.transcript = run->preparedText;
    request.systemPrompt = prompt;
    request.modelId = run->modelId;
    request.contextSnippets = snippets;
    request.temperature = 0.3;
    request.allowsChunking = !run->letterRecipient && run->preset.chunkingAllowed();
    request.allowPatternOnlyRedaction = m_patternOnlyRedactionOnce;
    request.hideNameLikeWords = m_hideNameLikeWordsOnce;
    // Reports are relayed only while this is the current run: one dropped by a Clear writes nothing.
    QPointer<SessionStore> target(&session);
    QPointer<EnhanceRun> self(this);
    const std::weak_ptr<Run> relayed = run;
    const auto isCurrent = [self, relayed] { return self && self->m_current && self->m_current == relayed.lock(); };
    // Runs on the GUI thread, where the clock is read.
    const auto progressed = [self, relayed] {
        if (const std::shared_ptr<Run> current = relayed.lock(); self && current && self->m_current == current)
            current->lastProgress = self->m_clock.now();
    };
    request.onPrivacyProgress = [target, isCurrent, progressed](const std::optional<QString>& stage) {
        if (!target)
            return;
        postTo(target, [target, isCurrent, progressed, stage]() {
            progressed();
            if (isCurrent())
                target->setPrivacyPipelineStatus(stage);
        });
    };
    // The back ends pace their streamed text. The chat clients hand it over on this thread, where it is shown at
    // once; the local models hand it over on their generating thread, and it crosses one post at a time, the newest
    // replacing one still waiting. A text given here drops the one waiting, so nothing older follows it.
    auto* streamed = new StreamingTextPacer(
        [target, isCurrent, progressed](const QString& shown) {
            progressed();
            if (target && target->isEnhancing() && isCurrent())
                target->setEnhanceStreamingText(shown);
        },
        0, {}, this);
    run->streamed = streamed;
    request.onPartialText = [streamed = QPointer(streamed), offer = streamed->offer(),
                             home = thread()](const QString& text) {
        const QString shown = guards::replaceEmDashes(text);
        if (QThread::currentThread() != home)
            offer(shown);
        else if (streamed)
            streamed->passAtOnce(shown);
    };
    request.onProgress = [target, progressed] {
        if (target)
            postTo(target, progressed);
    };

    m_current = run;
    watch(run);
    provider->enhance(std::move(request), run->task.token(), [self, run](Result<EnhanceResponse> result) {
        if (!self || self->m_current != run) {
            run->task.finish();
            return;
        }
        if (!result)
            self->finishFailure(run, result.error());
        else if (result.value().enhancedText.trimmed().isEmpty())
            self->finishFailure(run, emptyReplyError());
        else
            self->finishSuccess(run, result.value());
    });
    return run->task;
}

void EnhanceRun::watch(const std::shared_ptr<Run>& run) {
    run->lastProgress = m_clock.now();
    auto* timer = new QTimer(this);
    run->watch = timer;
    const bool onDevice = isOnDevice(run->backEnd);
    // Not early: the message names the deadline as passed.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!onDevice);
    timer->setInterval(onDevice ? m_stallCheckInterval : m_deadline);
    // Weak: a run that ended keeps nothing of the patient's text alive until the timer fires.
    connect(timer, &QTimer::timeout, this,
            [this, timer, relayed = std::weak_ptr<Run>(run), onDevice, deadline = m_deadline, limit = m_stallLimit] {
                const std::shared_ptr<Run> late = relayed.lock();
                if (!late || m_current != late) // ended, or dropped by a Clear or restore
                    return timer->deleteLater();
                if (onDevice && late->lastProgress.msecsTo(m_clock.now()) < limit.count())
                    return;
                late->task.cancel();
                finishFailure(late,
                              onDevice ? stalledError(late->backEnd, limit) : tooSlowError(late->backEnd, deadline));
            });
    timer->start();
}

// start() reads the flag while it builds the request, so it holds for this one run only.
Task EnhanceRun::startWithPatternOnlyRedaction() {
    m_patternOnlyRedactionOnce = true;
    const Task task = start();
    m_patternOnlyRedactionOnce = false;
    return task;
}

Task EnhanceRun::startWithNameLikeWordsHidden() {
    m_hideNameLikeWordsOnce = true;
    const Task task = start();
    m_hideNameLikeWordsOnce = false;
    return task;
}

/// Preset body, letter instruction, saved corrections, medication advisory, then the fidelity guards.
QString EnhanceRun::assembleSystemPrompt(Run& run) {
    QString prompt = run.preset.body;
    if (run.letterRecipient)
        prompt += letterInstruction;

    QString advisory;
    if (isOnDevice(run.backEnd) && m_neighbours.reviewMedications)
        run.medication = m_neighbours.reviewMedications(run.preparedText);
    if (run.medication) {
        advisory = run.medication->guidanceBlock();
        if (!advisory.isEmpty())
            m_session.logDebugEvent(QStringLiteral("Medication advisory attached (%1 local path)")
                                        .arg(run.backEnd == EnhanceProviderID::onDevice ? QStringLiteral("system model")
                                                                                        : QStringLiteral("llama.cpp")));
    }
    if (m_neighbours.smartEdits)
        run.smartEdits = m_neighbours.smartEdits(run.preset.id);
    if (run.smartEdits) {
        run.directiveNames = run.smartEdits->directiveNames();
        if (!run.directiveNames.isEmpty())
            m_session.logDebugEvent(QStringLiteral("SmartEdit directives attached: %1").arg(run.directiveNames.size()));
        prompt = run.smartEdits->withDirectives(prompt);
    }
    prompt += advisory;
    const bool fromOutside = run.preset.source == QLatin1String("gallery");
    return guards::appendGuards(prompt, fromOutside ? guards::PromptOrigin::outside : guards::PromptOrigin::library);
}

void EnhanceRun::finishSuccess(const std::shared_ptr<Run>& run, const EnhanceResponse& response) {
    SessionStore& session = m_session;
    const double elapsed = secondsSince(run->sendTime);
    const QString reply = guards::replaceEmDashes(response.enhancedText);
    const bool letter = run->letterRecipient && m_neighbours.assembleLetter;
    // A letter carries its body trimmed. The rules run over exactly that text, so the receipt's texts are the
    // ones that stand in the letter and undo finds them there.
    const QString source = letter ? reply.trimmed() : reply;
    SmartEditsApplied applied{source, {}};
    if (run->smartEdits)
        applied = run->smartEdits->apply(source);
    if (!applied.entries.isEmpty())
        session.logDebugEvent(QStringLiteral("SmartEdits applied: %1 rule(s), %2 change(s)")
                                  .arg(applied.entries.size())
                                  .arg(applied.changeCount()));
    const QString note = letter ? applied.text.trimmed() : applied.text;

    TranscriptVersion version;
    version.id = QUuid::createUuid();
    version.title = run->letterRecipient          ? QStringLiteral("Letter to ") + run->letterRecipient->name
                    : run->preset.title.isEmpty() ? QStringLiteral("Enhanced")
                                                  : run->preset.title;
    version.body = letter ? m_neighbours.assembleLetter(note, *run->letterRecipient, session.patient(),
                                                        session.ccList(), m_clock.now().toLocalTime().date())
                          : note;
    version.modelId = response.modelLabel;
    version.createdAt = m_clock.now();
    session.appendVersion(version);
    session.setSelectedVersionId(version.id);
    fileReceipt(*run, version.id, source, note, applied.entries);

    const qint64 inputChars = run->preparedText.size();
    const qint64 outputChars = response.enhancedText.size();
    session.setEnhancementMeasurements({rawValue(response.usedProviderId), response.modelLabel, run->preset.id,
                                        inputChars, outputChars, elapsed, response.llmCallSeconds,
                                        response.privacyMetrics, response.piiSpans});

    // Before the snapshot: an estimator without samples seeds itself when the history changes, and would
    // otherwise count this run twice.
    const double generationSeconds = response.llmCallSeconds.value_or(elapsed);
    if (inputChars >= 1 && outputChars >= 1 && generationSeconds > EnhanceEstimator::minimumGenerationSeconds)
        m_estimator.record({rawValue(response.usedProviderId), run->modelId, run->preset.id, inputChars, outputChars,
                            generationSeconds});

    // After the measurements, so the snapshot carries this run's figures rather than the previous run's.
    session.persistToHistory();
    if (m_neighbours.detectIntents)
        session.setTask(SessionStore::Workflow::intent, m_neighbours.detectIntents(run->preparedText));
    checkMedications(*run, response.usedProviderId, version.id, note);

    if (response.warning) {
        // Beside the version it concerns, for as long as that version is shown; the status line moves on.
        session.setVersionWarning(version.id, *response.warning);
        session.setEnhancementStatus(QStringLiteral("Completed with warning \u2014 ") + *response.warning);
        session.logDebugEvent(QStringLiteral("Enhancement warning: ") + *response.warning);
    } else {
        session.setEnhancementStatus(
            QStringLiteral("Completed with %1 in %2 s.").arg(response.modelLabel, format::fixed(elapsed, 1)));
    }
    // The clinician relies on the saved corrections: a note written without them says so.
    if (run->smartEdits && run->smartEdits->wasStillOpening()) {
        session.setEnhancementStatus(session.enhancementStatus() +
                                     QStringLiteral(" Your SmartEdits were still opening, so none were applied."));
        session.logDebugEvent(QStringLiteral("SmartEdits not applied: the store was still opening"));
    }
    session.logDebugEvent(QStringLiteral("Enhancement completed with %1 in %2 s (%3 \u2192 %4 chars)")
                              .arg(response.modelLabel, format::fixed(elapsed, 2))
                              .arg(inputChars)
                              .arg(outputChars));
    endRun(run);
}

void EnhanceRun::fileReceipt(const Run& run, const QUuid& versionId, const QString& source, const QString& note,
                             const QList<SmartEditReceiptEntry>& entries) {
    if (!run.smartEdits || run.smartEdits->isEmpty())
        return;
    SmartEditReceipt receipt;
    receipt.entries = entries;
    receipt.directiveNames = run.directiveNames;
    receipt.sourceText = source;
    receipt.appliedText = note;
    receipt.chain = run.smartEdits->edits();
    m_session.setSmartEditReceipt(versionId, receipt);

    QList<QUuid> tookPart;
    for (const SmartEditReceiptEntry& entry : entries)
        tookPart.append(entry.smartEditId);
    tookPart.append(run.smartEdits->directiveEditIds());
    QList<QUuid> once;
    for (const QUuid& id : tookPart) {
        if (!once.contains(id))
            once.append(id);
    }
    run.smartEdits->recordApplications(once);
}

void EnhanceRun::checkMedications(const Run& run, EnhanceProviderID answered, const QUuid& versionId,
                                  const QString& note) {
    if (!run.medication || !isOnDevice(answered))
        return;
    const bool tagging = answered == EnhanceProviderID::localModel && m_neighbours.tagMedications;
    MedicationCheckState check;
    check.findings = run.medication->crossCheck(note, run.snippets);
    check.isTagging = tagging;
    m_session.setMedicationCheck(versionId, check);
    m_session.logDebugEvent(QStringLiteral("Medication check: %1 finding(s)%2")
                                .arg(check.findings.size())
                                .arg(tagging ? QStringLiteral(", tag pass started") : QString()));
    if (tagging)
        m_session.setTask(SessionStore::Workflow::medication, m_neighbours.tagMedications(versionId, run.preparedText));
}

void EnhanceRun::finishFailure(const std::shared_ptr<Run>& run, const Error& error) {
    SessionStore& session = m_session;
    if (error.isCancellation()) {
        session.setEnhancementStatus(QStringLiteral("Stopped."));
        session.logDebugEvent(QStringLiteral("Enhancement stopped by user after %1 s")
                                  .arg(format::fixed(secondsSince(run->sendTime), 1)));
    } else {
        const QString message = error.message.isEmpty() ? QStringLiteral("Enhancement failed.") : error.message;
        session.setEnhancementStatus(message);
        // The same run may go through once the service answers again, or on another back end.
        session.setEnhanceError(message, SessionStore::ErrorRetry::enhance);
        // A message may quote the server's own words or name a file: kept out of what is printed.
        session.logDebugEvent(QStringLiteral("Enhancement failed: ") + message, SessionStore::LogVisibility::inAppOnly);
    }
    endRun(run);
}

void EnhanceRun::clearShownRun() {
    // Every relayed value checks that its run is still the current one, so nothing streamed can reappear.
    if (m_current && m_current->streamed)
        m_current->streamed->deleteLater();
    m_current.reset();
    m_session.setIsEnhancing(false);
    m_session.setActiveEnhanceProviderId(std::nullopt);
    m_session.setEnhanceEstimateText(std::nullopt);
    m_session.setEnhanceEstimateSeconds(std::nullopt);
    m_session.setEnhanceGenerationStartedAt(std::nullopt);
    m_session.setEnhanceStreamingText(std::nullopt);
    m_session.setPrivacyPipelineStatus(std::nullopt);
}

void EnhanceRun::endRun(const std::shared_ptr<Run>& run) {
    if (run->watch)
        run->watch->deleteLater();
    clearShownRun();
    run->task.finish();
}

} // namespace vantrel
