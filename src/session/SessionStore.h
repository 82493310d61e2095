// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Clock.h"
#include "records/CloudDestination.h"
#include "records/CorrespondenceRecipient.h"
#include "records/DetectedIntent.h"
#include "records/DetectedSpan.h"
#include "records/DictationHistoryItem.h"
#include "records/EnhanceBackEnd.h"
#include "records/EnhanceProviderID.h"
#include "records/EvidenceSearchState.h"
#include "records/IntentPlan.h"
#include "records/MachineFacts.h"
#include "records/MedicationCheckState.h"
#include "records/PatientIdentity.h"
#include "records/PrivacyMetrics.h"
#include "records/PromptPreset.h"
#include "records/SessionMetrics.h"
#include "records/SmartEditReceipt.h"
#include "records/Snippet.h"
#include "records/SpeakerSegment.h"
#include "records/TextChange.h"
#include "records/TranscriptSegment.h"
#include "records/TranscriptVersion.h"
#include "session/DebugEvent.h"
#include "session/ModelPrepState.h"
#include "session/RecipientStatus.h"
#include "session/WordCountedText.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace vantrel {

class HistorySnapshotTarget;
class Settings;

/**
 * The live state of the one dictation session: every workflow writes its progress, results, status lines
 * and log lines here, and every view redraws from the fields it shows.
 *
 * Observation: each observed field has a getter and a setter. A setter whose value equals the stored one
 * (records compare every field, task handles by identity) stores it and tells nobody; otherwise it emits
 * fieldChanged(field); a view follows the fields it shows through SessionFieldRefresh. In-place changes of a
 * list or map (appending a version, setting one map entry, the operations' clearing steps) always notify. The
 * task handles other than the recipient detection's are not observed.
 * `pdfImportCancel` has no equality and notifies on every assignment, as does `speakerSegments`.
 *
 * The selected back end is read from the settings once, at construction, and written back on every change.
 *
 * Neighbours that the session reaches through a seam, wired by the application: the history store
 * (setHistoryTarget), whether an action of the library is enabled (setActionLookup), whether the local
 * utility model is on disk (setUtilityModelProbe), the name of the default input device
 * (setAudioRouteProbe) and the machine's facts (setMachineProbe). Unwired, the history stores nothing, no action
 * is enabled, no model is on disk and no input device or machine fact is named.
 *
 * Use from the GUI thread only; background work hands its results back before touching the session.
 */
class SessionStore : public QObject {
    Q_OBJECT

public:
    /// The observed fields, as named by fieldChanged().
    enum class Field {
        isRecording,
        isProcessing,
        fileImportProgress,
        transcriptText,
        transcriptCursor,
        partialSegment,
        versions,
        selectedVersionId,
        isEnhancing,
        activeEnhanceProviderId,
        commandText,
        commandPartial,
        isCommandRecording,
        isRunningCommand,
        detectedIntents,
        isDetectingIntents,
        intentsSkipped,
        dismissedIntentIds,
        generatingIntentId,
        evidenceSearches,
        intentPlan,
        enhanceStreamingText,
        medicationCheck,
        smartEditReceipts,
        versionWarnings,
        contextCartMaxCharacters,
        contextCart,
        pdfImportStatus,
        pdfImportCancel,
        recipient,
        recipientStatus,
        isDetectingRecipient,
        recipientTask,
        patient,
        ccList,
        availablePrompts,
        selectedPromptKey,
        selectedModelId,
        selectedEnhanceProviderId,
        selectedBedrockModelId,
        selectedLocalModelId,
        audioPipelineStatus,
        transcriptionStatus,
        parakeetModelStatus,
        modelPrepState,
        llmModelPrep,
        enhancementStatus,
        enhanceError,
        debugEvents,
        waveformSamples,
        modelLoadSeconds,
        speechProviderReady,
        firstPartialLatencyMs,
        realtimeFactor,
        peakResidentBytes,
        recordingDurationSeconds,
        importedAudioSeconds,
        recordingStartedAt,
        enhancementProviderId,
        enhancementModelLabel,
        enhancementPromptId,
        enhancementInputChars,
        enhancementOutputChars,
        enhanceEstimateText,
        enhanceEstimateSeconds,
        enhanceGenerationStartedAt,
        enhancementDurationSeconds,
        llmCallSeconds,
        privacyMetrics,
        privacyPipelineStatus,
        detectedPIISpans,
        diarizationEnabled,
        recordedSegments,
        speakerSegments,
        diarizationStatus,
        diarizationModelLoadSeconds,
        diarizationDurationSeconds,
        activeHistoryId,
    };
    Q_ENUM(Field)

    /// The asynchronous workflows whose handles the session keeps. `diarization` is the speaker attribution
    /// after a Stop, `fileImport` the transcription (and attribution) of an imported audio file. Evidence
    /// searches keep one handle per request instead (evidenceTask).
    enum class Workflow {
        enhance,
        modelPrep,
        llmPrep,
        intent,
        medication,
        generation,
        command,
        recipient,
        diarization,
        fileImport
    };
    Q_ENUM(Workflow)

    /// Which workflows cancelWorkflows() ends.
    enum class WorkflowScope {
        patientWork, ///< every one that writes into the patient's record: Clear and restore
        all,         ///< these and the two model preparations: the application's quit
    };

    /// Whether a debug line may also be printed on standard output.
    enum class LogVisibility {
        printed,   ///< free of clinical text: also printed after "[Vantrel Debug] "
        inAppOnly, ///< names a transcript, a title, a patient or a file: kept in the in-app log only
    };

    /// The cart's budget in a new session, and what the cart's built-in resolver gives.
    static constexpr int defaultCartCharacterLimit = 16000;
    static constexpr int debugEventLimit = 40;
    static constexpr int waveformSampleCount = 48;
    static constexpr double restingWaveformLevel = 0.08;
    /// The level strip with nothing recording: every sample at the resting level.
    static QList<double> restingWaveform();

    /// A session with the initial values; reads the selected back end from `settings` and writes nothing.
    explicit SessionStore(Settings& settings, const Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~SessionStore() override;

    // Seams to the neighbours (see the class comment).
    /// Where snapshots go; the note counts as saved once the target has written it (HistorySnapshotTarget).
    void setHistoryTarget(HistorySnapshotTarget* target);
    void setActionLookup(std::function<bool(const QString& actionId)> isEnabled) {
        m_isActionEnabled = std::move(isEnabled);
    }
    void setUtilityModelProbe(std::function<bool()> onDisk) { m_utilityModelOnDisk = std::move(onDisk); }
    void setAudioRouteProbe(std::function<std::optional<QString>()> route) { m_audioRoute = std::move(route); }
    /// The machine a record is made on (makeSessionMetrics: its system, model and thermal state), read for each.
    void setMachineProbe(std::function<MachineFacts()> read) { m_readMachine = std::move(read); }

    // Recording, transcript, versions, enhance and command terminal.
    bool isRecording() const { return m_isRecording; }
    void setIsRecording(bool value) { assign(m_isRecording, value, Field::isRecording); }
    bool isProcessing() const { return m_isProcessing; }
    void setIsProcessing(bool value) { assign(m_isProcessing, value, Field::isProcessing); }
    /// How far a running import has come, once its file's length is known.
    struct FileImportProgress {
        double fraction = 0;               ///< of the file's audio transcribed, 0…1
        std::optional<double> secondsLeft; ///< from the pace so far; none until there is enough to judge it by
        bool operator==(const FileImportProgress&) const = default;
    };
    const std::optional<FileImportProgress>& fileImportProgress() const { return m_fileImportProgress; }
    void setFileImportProgress(const std::optional<FileImportProgress>& value) {
        assign(m_fileImportProgress, value, Field::fileImportProgress);
    }
    /// After an edit the first read brings the edit into the whole text; transcriptLength() and
    /// transcriptWordCount() answer without it.
    const QString& transcriptText() const { return m_transcript.text(); }
    qsizetype transcriptLength() const { return m_transcript.size(); }
    /// The transcript with its latest changes perhaps not brought in yet: a copy costs no copy of a long note,
    /// and its text() can be had on another thread without touching the session.
    const GatheredText& gatheredTranscript() const { return m_transcript.gathered(); }
    /// Does not move or clamp the cursor.
    void setTranscriptText(const QString& value);
    /// The words of the transcript (runs between white space), kept in step with every change of it.
    int transcriptWordCount() const { return m_transcript.words(); }
    /// Goes up with every change of the transcript: a copy taken at one revision is the transcript while it holds.
    quint64 transcriptRevision() const { return m_transcriptRevision; }
    /// Offset in UTF-16 code units; may lie past the end of a shorter transcript.
    int transcriptCursor() const { return m_transcriptCursor; }
    void setTranscriptCursor(int value) { assign(m_transcriptCursor, value, Field::transcriptCursor); }
    /// Both at once, as one edit: both are stored, then each that differs announces itself.
    void setTranscript(const QString& text, int cursor);
    /**
     * As setTranscript() with the transcript that `inserted` in place of `change.removed` units at
     * `change.position` makes: only those are replaced, in place, and only the words around them are counted
     * again, so a keystroke in a long note costs what it changes. False, with nothing changed, when the change
     * does not fit the transcript.
     */
    [[nodiscard]] bool editTranscript(const TextChange& change, const QString& inserted, int cursor);
    /// One change of the transcript as a span: `inserted` in place of `change.removed` units at `change.position`.
    struct TranscriptEdit {
        TextChange change;
        QString inserted;
        /// Dictation that carries on the utterance the edit before it inserted: a view undoes the two as one step.
        bool continuesUtterance = false;
    };
    /**
     * The span edits that made the transcript of `revision` into the current one, oldest first, so a view showing
     * that revision can follow them without taking the whole text again. None when the transcript was replaced
     * whole since (a restore, Clear, an assignment) or when more edits came than are kept.
     */
    std::optional<QList<TranscriptEdit>> transcriptEditsSince(quint64 revision) const;
    const QString& partialSegment() const { return m_partialSegment; }
    void setPartialSegment(const QString& value) { assign(m_partialSegment, value, Field::partialSegment); }
    const QList<TranscriptVersion>& versions() const { return m_versions; }
    void setVersions(const QList<TranscriptVersion>& value) { assign(m_versions, value, Field::versions); }
    /// Adds `version` last. A title another version already has gets the first free number after it
    /// ("Clinical note 2", "Clinical note 3"), so the chips and the history can tell them apart.
    void appendVersion(const TranscriptVersion& version);
    const std::optional<QUuid>& selectedVersionId() const { return m_selectedVersionId; }
    void setSelectedVersionId(const std::optional<QUuid>& value) {
        assign(m_selectedVersionId, value, Field::selectedVersionId);
    }
    bool isEnhancing() const { return m_isEnhancing; }
    void setIsEnhancing(bool value) { assign(m_isEnhancing, value, Field::isEnhancing); }
    const std::optional<EnhanceProviderID>& activeEnhanceProviderId() const { return m_activeEnhanceProviderId; }
    void setActiveEnhanceProviderId(const std::optional<EnhanceProviderID>& value) {
        assign(m_activeEnhanceProviderId, value, Field::activeEnhanceProviderId);
    }
    const QString& commandText() const { return m_commandText; }
    void setCommandText(const QString& value) { assign(m_commandText, value, Field::commandText); }
    const QString& commandPartial() const { return m_commandPartial; }
    void setCommandPartial(const QString& value) { assign(m_commandPartial, value, Field::commandPartial); }
    bool isCommandRecording() const { return m_isCommandRecording; }
    void setIsCommandRecording(bool value) { assign(m_isCommandRecording, value, Field::isCommandRecording); }
    bool isRunningCommand() const { return m_isRunningCommand; }
    void setIsRunningCommand(bool value) { assign(m_isRunningCommand, value, Field::isRunningCommand); }

    // Task handles. Only the recipient detection's is observed (by identity).
    Task task(Workflow workflow) const;
    void setTask(Workflow workflow, const Task& task);
    /// Requests cancellation (without waiting) and drops the handle.
    void cancelTask(Workflow workflow);
    /// The running search of one request, so that reset, restore and a dismiss reach every search, not
    /// only the last one started. Empty when none runs; setting an empty handle drops the entry.
    Task evidenceTask(const QUuid& intentId) const { return m_evidenceTasks.value(intentId); }
    void setEvidenceTask(const QUuid& intentId, const Task& task);
    void cancelEvidenceTask(const QUuid& intentId);
    /// A recording's or an imported file's work is still on its way to this session's saved record.
    bool isFinishingRecording() const;

    /**
     * The one way running work ends with the session: cancels every workflow of `scope` (the tasks, every
     * evidence search, the PDF import) and drops their handles, then has each owner clear what it shows of
     * that work (running flags, streamed text, status lines) at once, so the next run starts from a clean
     * terminal. A cancelled run's late answer finds its handle gone and writes nothing. Clear and restore
     * call it for the patient's work; the application calls it for all before it destroys the services.
     */
    void cancelWorkflows(WorkflowScope scope);
    /**
     * How `owner` clears what its workflow shows, run by cancelWorkflows() for `scope` (an `all` call runs
     * every one) after the tasks were cancelled, whether a run was under way or not. Skipped once `owner`
     * is destroyed.
     */
    void addWorkflowClearUp(WorkflowScope scope, QObject* owner, std::function<void()> clearUp);

    // Intents, evidence, streaming, checks and receipts.
    const QList<DetectedIntent>& detectedIntents() const { return m_detectedIntents; }
    void setDetectedIntents(const QList<DetectedIntent>& value) {
        assign(m_detectedIntents, value, Field::detectedIntents);
    }
    bool isDetectingIntents() const { return m_isDetectingIntents; }
    void setIsDetectingIntents(bool value) { assign(m_isDetectingIntents, value, Field::isDetectingIntents); }
    /// Why the last detection did not look for the clinician's intentions, in a sentence; none when it looked.
    const std::optional<QString>& intentsSkipped() const { return m_intentsSkipped; }
    void setIntentsSkipped(const std::optional<QString>& value) {
        assign(m_intentsSkipped, value, Field::intentsSkipped);
    }
    const QSet<QUuid>& dismissedIntentIds() const { return m_dismissedIntentIds; }
    void setDismissedIntentIds(const QSet<QUuid>& value) {
        assign(m_dismissedIntentIds, value, Field::dismissedIntentIds);
    }
    /// Adds `ids` to those dismissed; tells nobody when each of them already was.
    void dismissIntents(const QList<QUuid>& ids);
    const std::optional<QUuid>& generatingIntentId() const { return m_generatingIntentId; }
    void setGeneratingIntentId(const std::optional<QUuid>& value) {
        assign(m_generatingIntentId, value, Field::generatingIntentId);
    }
    const QHash<QUuid, EvidenceSearchState>& evidenceSearches() const { return m_evidenceSearches; }
    void setEvidenceSearches(const QHash<QUuid, EvidenceSearchState>& value) {
        assign(m_evidenceSearches, value, Field::evidenceSearches);
    }
    /// The search state of one intent; none before its first search.
    std::optional<EvidenceSearchState> evidenceSearch(const QUuid& intentId) const;
    /// Sets the search state of one intent (an in-place change: always notifies).
    void setEvidenceSearch(const QUuid& intentId, const EvidenceSearchState& state);
    void removeEvidenceSearch(const QUuid& intentId);
    const IntentPlan& intentPlan() const { return m_intentPlan; }
    void setIntentPlan(const IntentPlan& value) { assign(m_intentPlan, value, Field::intentPlan); }
    const std::optional<QString>& enhanceStreamingText() const { return m_enhanceStreamingText; }
    void setEnhanceStreamingText(const std::optional<QString>& value) {
        assign(m_enhanceStreamingText, value, Field::enhanceStreamingText);
    }
    const QHash<QUuid, MedicationCheckState>& medicationCheck() const { return m_medicationCheck; }
    void setMedicationCheck(const QHash<QUuid, MedicationCheckState>& value) {
        assign(m_medicationCheck, value, Field::medicationCheck);
    }
    /// Sets the check of one version (an in-place change: always notifies).
    void setMedicationCheck(const QUuid& versionId, const MedicationCheckState& state);
    const QHash<QUuid, SmartEditReceipt>& smartEditReceipts() const { return m_smartEditReceipts; }
    /// The receipt of one version; none when that version has none.
    std::optional<SmartEditReceipt> smartEditReceipt(const QUuid& versionId) const;
    void setSmartEditReceipts(const QHash<QUuid, SmartEditReceipt>& value) {
        assign(m_smartEditReceipts, value, Field::smartEditReceipts);
    }
    /// Sets the receipt of one version (an in-place change: always notifies).
    void setSmartEditReceipt(const QUuid& versionId, const SmartEditReceipt& receipt);
    /// What the clinician must know about how a version was made (identifiers that may have reached the
    /// cloud), shown beside it; none for most versions.
    std::optional<QString> versionWarning(const QUuid& versionId) const;
    /// Sets the warning of one version (an in-place change: always notifies).
    void setVersionWarning(const QUuid& versionId, const QString& warning);

    // What the clinician allowed to leave the machine in this session (not observed; cleared with the
    // patient's work).
    bool allowsSend(CloudService service, SentContent content) const;
    void allowSends(CloudService service, const QList<SentContent>& contents);
    bool declinedSends(CloudService service) const { return m_declinedServices.contains(int(service)); }
    void declineSends(CloudService service) { m_declinedServices.insert(int(service)); }

    // Context cart: the list and its budget as last resolved; ContextCart keeps the rules of both.
    int contextCartMaxCharacters() const { return m_contextCartMaxCharacters; }
    void setContextCartMaxCharacters(int value) {
        assign(m_contextCartMaxCharacters, value, Field::contextCartMaxCharacters);
    }
    const QList<Snippet>& contextCart() const { return m_contextCart; }
    void setContextCart(const QList<Snippet>& value) { assign(m_contextCart, value, Field::contextCart); }
    /// Removes every snippet with this id (an in-place change: always notifies, also when none matched).
    void removeContextSnippet(const QUuid& snippetId);
    const std::optional<QString>& pdfImportStatus() const { return m_pdfImportStatus; }
    void setPdfImportStatus(const std::optional<QString>& value) {
        assign(m_pdfImportStatus, value, Field::pdfImportStatus);
    }
    const std::function<void()>& pdfImportCancel() const { return m_pdfImportCancel; }
    /// Notifies on every assignment: actions have no equality.
    void setPdfImportCancel(std::function<void()> action);

    // Recipient and patient.
    const std::optional<CorrespondenceRecipient>& recipient() const { return m_recipient; }
    void setRecipient(const std::optional<CorrespondenceRecipient>& value) {
        assign(m_recipient, value, Field::recipient);
    }
    RecipientStatus recipientStatus() const { return m_recipientStatus; }
    void setRecipientStatus(RecipientStatus value) { assign(m_recipientStatus, value, Field::recipientStatus); }
    bool isDetectingRecipient() const { return m_isDetectingRecipient; }
    void setIsDetectingRecipient(bool value) { assign(m_isDetectingRecipient, value, Field::isDetectingRecipient); }
    const std::optional<PatientIdentity>& patient() const { return m_patient; }
    void setPatient(const std::optional<PatientIdentity>& value) { assign(m_patient, value, Field::patient); }
    const QStringList& ccList() const { return m_ccList; }
    void setCcList(const QStringList& value) { assign(m_ccList, value, Field::ccList); }

    // Prompt and model selections.
    const QList<PromptPreset>& availablePrompts() const { return m_availablePrompts; }
    void setAvailablePrompts(const QList<PromptPreset>& value) {
        assign(m_availablePrompts, value, Field::availablePrompts);
    }
    const QString& selectedPromptKey() const { return m_selectedPromptKey; }
    void setSelectedPromptKey(const QString& value) { assign(m_selectedPromptKey, value, Field::selectedPromptKey); }
    const QString& selectedModelId() const { return m_selectedModelId; }
    void setSelectedModelId(const QString& value) { assign(m_selectedModelId, value, Field::selectedModelId); }
    EnhanceProviderID selectedEnhanceProviderId() const { return m_selectedEnhanceProviderId; }
    /// Stores the raw id under "selectedEnhanceProviderId.v1" when the value changes.
    void setSelectedEnhanceProviderId(EnhanceProviderID value);
    const QString& selectedBedrockModelId() const { return m_selectedBedrockModelId; }
    void setSelectedBedrockModelId(const QString& value) {
        assign(m_selectedBedrockModelId, value, Field::selectedBedrockModelId);
    }
    const QString& selectedLocalModelId() const { return m_selectedLocalModelId; }
    void setSelectedLocalModelId(const QString& value) {
        assign(m_selectedLocalModelId, value, Field::selectedLocalModelId);
    }

    // Status lines and model preparation.
    const QString& audioPipelineStatus() const { return m_audioPipelineStatus; }
    void setAudioPipelineStatus(const QString& value) {
        assign(m_audioPipelineStatus, value, Field::audioPipelineStatus);
    }
    const QString& transcriptionStatus() const { return m_transcriptionStatus; }
    void setTranscriptionStatus(const QString& value) {
        assign(m_transcriptionStatus, value, Field::transcriptionStatus);
    }
    const QString& parakeetModelStatus() const { return m_parakeetModelStatus; }
    void setParakeetModelStatus(const QString& value) {
        assign(m_parakeetModelStatus, value, Field::parakeetModelStatus);
    }
    const ModelPrepState& modelPrepState() const { return m_modelPrepState; }
    void setModelPrepState(const ModelPrepState& value) { assign(m_modelPrepState, value, Field::modelPrepState); }
    const ModelPrepState& llmModelPrep() const { return m_llmModelPrep; }
    void setLlmModelPrep(const ModelPrepState& value) { assign(m_llmModelPrep, value, Field::llmModelPrep); }
    const QString& enhancementStatus() const { return m_enhancementStatus; }
    void setEnhancementStatus(const QString& value) { assign(m_enhancementStatus, value, Field::enhancementStatus); }
    /// What Retry beside the failure shown does: nothing is offered, or Enhance runs again.
    enum class ErrorRetry { none, enhance };
    const std::optional<QString>& enhanceError() const { return m_enhanceError; }
    ErrorRetry enhanceErrorRetry() const { return m_enhanceErrorRetry; }
    /// Every new failure says afresh whether Retry goes with it (announced as `enhanceError`).
    void setEnhanceError(const std::optional<QString>& value, ErrorRetry retry = ErrorRetry::none) {
        const ErrorRetry offered = value ? retry : ErrorRetry::none;
        if (m_enhanceError == value && m_enhanceErrorRetry == offered)
            return;
        m_enhanceError = value;
        m_enhanceErrorRetry = offered;
        notify(Field::enhanceError);
    }
    /// Oldest first, at most 40; in memory only.
    const QList<DebugEvent>& debugEvents() const { return m_debugEvents; }
    /// Oldest first; 48 bars between 0.04 and 1 once full.
    const QList<double>& waveformSamples() const { return m_waveformSamples; }
    void setWaveformSamples(const QList<double>& value) { assign(m_waveformSamples, value, Field::waveformSamples); }

    // Measurements (they feed makeSessionMetrics()).
    /// What one finished enhance measured.
    struct EnhancementMeasurements {
        QString providerId; ///< the raw id of the back end that ran it
        QString modelLabel;
        QString promptId;
        qint64 inputChars = 0;
        qint64 outputChars = 0;
        double durationSeconds = 0;
        std::optional<double> llmCallSeconds;
        std::optional<PrivacyMetrics> privacyMetrics;
        QList<DetectedSpan> piiSpans;
    };
    /// Stores them as the enhancement fields, llmCallSeconds, privacyMetrics and detectedPIISpans; each field that
    /// changes announces itself.
    void setEnhancementMeasurements(const EnhancementMeasurements& measured);
    const std::optional<double>& modelLoadSeconds() const { return m_modelLoadSeconds; }
    void setModelLoadSeconds(const std::optional<double>& value) {
        assign(m_modelLoadSeconds, value, Field::modelLoadSeconds);
    }
    const std::optional<bool>& speechProviderReady() const { return m_speechProviderReady; }
    void setSpeechProviderReady(const std::optional<bool>& value) {
        assign(m_speechProviderReady, value, Field::speechProviderReady);
    }
    const std::optional<double>& firstPartialLatencyMs() const { return m_firstPartialLatencyMs; }
    void setFirstPartialLatencyMs(const std::optional<double>& value) {
        assign(m_firstPartialLatencyMs, value, Field::firstPartialLatencyMs);
    }
    const std::optional<double>& realtimeFactor() const { return m_realtimeFactor; }
    void setRealtimeFactor(const std::optional<double>& value) {
        assign(m_realtimeFactor, value, Field::realtimeFactor);
    }
    const std::optional<quint64>& peakResidentBytes() const { return m_peakResidentBytes; }
    void setPeakResidentBytes(const std::optional<quint64>& value) {
        assign(m_peakResidentBytes, value, Field::peakResidentBytes);
    }
    /// A recording's length; for an imported file, the time its transcription took.
    const std::optional<double>& recordingDurationSeconds() const { return m_recordingDurationSeconds; }
    void setRecordingDurationSeconds(const std::optional<double>& value) {
        assign(m_recordingDurationSeconds, value, Field::recordingDurationSeconds);
    }
    /// An imported file's audio length; none for a recording.
    const std::optional<double>& importedAudioSeconds() const { return m_importedAudioSeconds; }
    void setImportedAudioSeconds(const std::optional<double>& value) {
        assign(m_importedAudioSeconds, value, Field::importedAudioSeconds);
    }
    const std::optional<QDateTime>& recordingStartedAt() const { return m_recordingStartedAt; }
    void setRecordingStartedAt(const std::optional<QDateTime>& value) {
        assign(m_recordingStartedAt, value, Field::recordingStartedAt);
    }
    const std::optional<QString>& enhancementProviderId() const { return m_enhancementProviderId; }
    void setEnhancementProviderId(const std::optional<QString>& value) {
        assign(m_enhancementProviderId, value, Field::enhancementProviderId);
    }
    const std::optional<QString>& enhancementModelLabel() const { return m_enhancementModelLabel; }
    void setEnhancementModelLabel(const std::optional<QString>& value) {
        assign(m_enhancementModelLabel, value, Field::enhancementModelLabel);
    }
    const std::optional<QString>& enhancementPromptId() const { return m_enhancementPromptId; }
    void setEnhancementPromptId(const std::optional<QString>& value) {
        assign(m_enhancementPromptId, value, Field::enhancementPromptId);
    }
    const std::optional<qint64>& enhancementInputChars() const { return m_enhancementInputChars; }
    void setEnhancementInputChars(const std::optional<qint64>& value) {
        assign(m_enhancementInputChars, value, Field::enhancementInputChars);
    }
    const std::optional<qint64>& enhancementOutputChars() const { return m_enhancementOutputChars; }
    void setEnhancementOutputChars(const std::optional<qint64>& value) {
        assign(m_enhancementOutputChars, value, Field::enhancementOutputChars);
    }
    const std::optional<QString>& enhanceEstimateText() const { return m_enhanceEstimateText; }
    void setEnhanceEstimateText(const std::optional<QString>& value) {
        assign(m_enhanceEstimateText, value, Field::enhanceEstimateText);
    }
    const std::optional<double>& enhanceEstimateSeconds() const { return m_enhanceEstimateSeconds; }
    void setEnhanceEstimateSeconds(const std::optional<double>& value) {
        assign(m_enhanceEstimateSeconds, value, Field::enhanceEstimateSeconds);
    }
    const std::optional<QDateTime>& enhanceGenerationStartedAt() const { return m_enhanceGenerationStartedAt; }
    void setEnhanceGenerationStartedAt(const std::optional<QDateTime>& value) {
        assign(m_enhanceGenerationStartedAt, value, Field::enhanceGenerationStartedAt);
    }
    const std::optional<double>& enhancementDurationSeconds() const { return m_enhancementDurationSeconds; }
    void setEnhancementDurationSeconds(const std::optional<double>& value) {
        assign(m_enhancementDurationSeconds, value, Field::enhancementDurationSeconds);
    }
    const std::optional<double>& llmCallSeconds() const { return m_llmCallSeconds; }
    void setLlmCallSeconds(const std::optional<double>& value) {
        assign(m_llmCallSeconds, value, Field::llmCallSeconds);
    }
    const std::optional<PrivacyMetrics>& privacyMetrics() const { return m_privacyMetrics; }
    void setPrivacyMetrics(const std::optional<PrivacyMetrics>& value) {
        assign(m_privacyMetrics, value, Field::privacyMetrics);
    }

    // Privacy, diarisation and history.
    const std::optional<QString>& privacyPipelineStatus() const { return m_privacyPipelineStatus; }
    void setPrivacyPipelineStatus(const std::optional<QString>& value) {
        assign(m_privacyPipelineStatus, value, Field::privacyPipelineStatus);
    }
    const QList<DetectedSpan>& detectedPIISpans() const { return m_detectedPIISpans; }
    void setDetectedPIISpans(const QList<DetectedSpan>& value) {
        assign(m_detectedPIISpans, value, Field::detectedPIISpans);
    }
    bool diarizationEnabled() const { return m_diarizationEnabled; }
    void setDiarizationEnabled(bool value) { assign(m_diarizationEnabled, value, Field::diarizationEnabled); }
    const QList<TranscriptSegment>& recordedSegments() const { return m_recordedSegments; }
    void setRecordedSegments(const QList<TranscriptSegment>& value) {
        assign(m_recordedSegments, value, Field::recordedSegments);
    }
    const QList<SpeakerSegment>& speakerSegments() const { return m_speakerSegments; }
    /// Notifies on every assignment: speaker segments have no equality.
    void setSpeakerSegments(const QList<SpeakerSegment>& value);
    const QString& diarizationStatus() const { return m_diarizationStatus; }
    void setDiarizationStatus(const QString& value) { assign(m_diarizationStatus, value, Field::diarizationStatus); }
    const std::optional<double>& diarizationModelLoadSeconds() const { return m_diarizationModelLoadSeconds; }
    void setDiarizationModelLoadSeconds(const std::optional<double>& value) {
        assign(m_diarizationModelLoadSeconds, value, Field::diarizationModelLoadSeconds);
    }
    const std::optional<double>& diarizationDurationSeconds() const { return m_diarizationDurationSeconds; }
    void setDiarizationDurationSeconds(const std::optional<double>& value) {
        assign(m_diarizationDurationSeconds, value, Field::diarizationDurationSeconds);
    }
    /// The history item this session was saved as or restored from.
    const std::optional<QUuid>& activeHistoryId() const { return m_activeHistoryId; }
    void setActiveHistoryId(const std::optional<QUuid>& value) {
        assign(m_activeHistoryId, value, Field::activeHistoryId);
    }

    // Text operations.
    /// The transcript, then one space and the live partial text when there is any (nothing trimmed).
    QString displayTranscript() const;
    /// Inserts trimmed `text` at the clamped cursor, with a space on a side that touches other text, and
    /// moves the cursor past it. Blank text changes nothing. `continuesUtterance`: dictated text that carries on
    /// the utterance of the previous insertion (TranscriptEdit).
    void insertAtCursor(const QString& text, bool continuesUtterance = false);
    /// Adds a dictated fragment to the command terminal, one space apart. Blank text changes nothing.
    void appendCommandText(const QString& text);
    /// Adds one level bar, clamped to 0.04…1 (not a number: 0.04), keeping the newest 48.
    void pushWaveformSample(double level);
    /// Adds the level bars in order, as pushWaveformSample() does, with one change notice for them all.
    void pushWaveformSamples(const std::vector<float>& levels);
    /// Appends a debug event (newest 40 kept); a `printed` line also goes to standard output.
    void logDebugEvent(const QString& message, LogVisibility visibility = LogVisibility::printed);

    // Reset, restore, history snapshot.
    /**
     * Clears the session for the next patient and cancels every workflow that writes patient work. Refused
     * while a recording or an import is still being finished (isFinishingRecording): that work belongs to this
     * patient's record and is saved there first. Returns false and says so in audioPipelineStatus then.
     */
    bool resetSession();
    /**
     * Replaces the session with a saved one after cancelling every workflow that writes patient work, so
     * nothing started for one patient lands in another's record. An unsaved note is saved first
     * (saveUnsavedNote); when that is `item`'s own record, what was just saved is shown. Refused while
     * recording or while a recording or import is still being finished (returns false and says so in
     * audioPipelineStatus).
     */
    bool restoreHistoryItem(const DictationHistoryItem& item);
    /**
     * Puts back the session a killed process left in its recovery copy: restoreHistoryItem() of `item`, then its
     * context cart. The note counts as unsaved, so the quit's save or Save keeps it; the history item it names
     * (`inHistory`) is the one it replaces there, else it becomes a new one. Refused as restoreHistoryItem().
     */
    bool restoreRecoveredSession(const DictationHistoryItem& item, bool inHistory, const QList<Snippet>& contextCart);
    /// Stores the snapshot through the history target; none when there was nothing to save or no target.
    std::optional<DictationHistoryItem> persistToHistory();
    /**
     * Whether the session holds a note (transcript or versions) that differs from what the history last wrote
     * to disk of it, or from what it was cleared to: text typed or edited since then would be lost on quit. A
     * note handed to the history counts as saved only once the history has written it, so a history that
     * cannot write (a full disk, no key) leaves it unsaved.
     */
    bool hasUnsavedNote() const;
    /// Whether the history has written some form of this session's note to disk (this run or before).
    bool hasWrittenNote() const { return !m_settledTranscript.isEmpty() || !m_settledVersions.isEmpty(); }
    /// persistToHistory() when hasUnsavedNote(); otherwise nothing happens and none is returned.
    std::optional<DictationHistoryItem> saveUnsavedNote();
    /// None when the transcript is blank and there are no versions.
    std::optional<DictationHistoryItem> makeHistoryItem() const;
    /// makeHistoryItem() without what it takes from the transcript: the title and the text stay empty.
    DictationHistoryItem makeHistoryItemWithoutTranscript() const;
    /// `item` (as makeHistoryItemWithoutTranscript() made it) with `transcript` and the title it gives, `now`
    /// naming an untitled one; none when the transcript is blank and there are no versions. Any thread.
    static std::optional<DictationHistoryItem> withTranscript(DictationHistoryItem item, const QString& transcript,
                                                              const QDateTime& now);
    QString makeHistoryTitle() const;
    SessionMetrics makeSessionMetrics() const;
    /// Clears the per-recording measurements; keeps the load measurements of models that stay loaded.
    void resetMetrics();
    /// Cancels the recipient detection and clears recipient, status, patient and cc list.
    void clearRecipient();

    // Visible intents.
    /// Whether the local utility model is on disk, as the probe says; false unwired.
    bool isUtilityModelOnDisk() const { return m_utilityModelOnDisk && m_utilityModelOnDisk(); }
    /// Detected intents the clinician will do, whose action is enabled and that were not dismissed.
    QList<DetectedIntent> visibleIntents() const;

Q_SIGNALS:
    void fieldChanged(vantrel::SessionStore::Field field);
    /// The session was cleared or replaced by a saved one (resetSession, restoreHistoryItem), after the fields.
    void sessionReplaced();
    /// The history wrote the note handed to it: hasUnsavedNote() and hasWrittenNote() may have changed.
    void noteWritten();

private:
    template <class T, class V>
    void assign(T& field, V&& value, Field which) {
        if (field == value)
            return;
        field = std::forward<V>(value);
        notify(which);
    }
    void notify(Field which);
    /// Adds one clamped level bar, keeping the newest waveformSampleCount; no change notice.
    void appendWaveformLevel(double level);
    /// editTranscript() with what a view needs of the edit besides its span.
    [[nodiscard]] bool applyTranscriptEdit(const TranscriptEdit& edit, int cursor);
    /// Stores `cursor` with a transcript just stored (`textChanged`: a different one), then announces each.
    void announceTranscript(bool textChanged, int cursor);
    /// Takes `text` in place of the whole transcript: a view following its edits takes it whole as well.
    void assignTranscript(const QString& text, int cursor);
    /// The measurements of a restored item (none for an item saved without) in place of the previous session's.
    void restoreMetrics(const std::optional<SessionMetrics>& restored);
    Task& taskSlot(Workflow workflow);
    void clearPatientWork();

    Settings& m_settings;
    const Clock& m_clock;
    HistorySnapshotTarget* m_history = nullptr;
    std::function<bool(const QString&)> m_isActionEnabled;
    std::function<bool()> m_utilityModelOnDisk;
    std::function<std::optional<QString>()> m_audioRoute;
    std::function<MachineFacts()> m_readMachine;

    bool m_isRecording = false;
    bool m_isProcessing = false;
    std::optional<FileImportProgress> m_fileImportProgress;
    WordCountedText m_transcript;
    quint64 m_transcriptRevision = 0;
    QList<TranscriptEdit> m_recentTranscriptEdits; ///< the span edits since revision m_recentTranscriptEditsFrom
    quint64 m_recentTranscriptEditsFrom = 0;
    int m_transcriptCursor = 0;
    QString m_partialSegment;
    QList<TranscriptVersion> m_versions;
    std::optional<QUuid> m_selectedVersionId;
    bool m_isEnhancing = false;
    std::optional<EnhanceProviderID> m_activeEnhanceProviderId;
    QString m_commandText;
    QString m_commandPartial;
    bool m_isCommandRecording = false;
    bool m_isRunningCommand = false;

    Task m_enhanceTask;
    Task m_modelPrepTask;
    Task m_llmPrepTask;
    Task m_intentTask;
    Task m_medicationTask;
    Task m_generationTask;
    QHash<QUuid, Task> m_evidenceTasks;
    struct WorkflowClearUp {
        WorkflowScope scope;
        QPointer<QObject> owner;
        std::function<void()> clearUp;
    };
    std::vector<WorkflowClearUp> m_clearUps;
    Task m_commandTask;
    Task m_recipientTask;
    Task m_diarizationTask;
    Task m_fileImportTask;

    QList<DetectedIntent> m_detectedIntents;
    bool m_isDetectingIntents = false;
    QSet<QUuid> m_dismissedIntentIds;
    std::optional<QUuid> m_generatingIntentId;
    QHash<QUuid, EvidenceSearchState> m_evidenceSearches;
    IntentPlan m_intentPlan = IntentPlan::unavailable(QStringLiteral("not resolved yet"));
    std::optional<QString> m_enhanceStreamingText;
    QHash<QUuid, MedicationCheckState> m_medicationCheck;
    QHash<QUuid, SmartEditReceipt> m_smartEditReceipts;
    QHash<QUuid, QString> m_versionWarnings;
    QSet<std::pair<int, int>> m_allowedSends; ///< (service, content)
    QSet<int> m_declinedServices;

    int m_contextCartMaxCharacters = defaultCartCharacterLimit;
    QList<Snippet> m_contextCart;
    std::optional<QString> m_pdfImportStatus;
    std::function<void()> m_pdfImportCancel;

    std::optional<CorrespondenceRecipient> m_recipient;
    RecipientStatus m_recipientStatus = RecipientStatus::none;
    bool m_isDetectingRecipient = false;
    std::optional<PatientIdentity> m_patient;
    QStringList m_ccList;

    QList<PromptPreset> m_availablePrompts;
    QString m_selectedPromptKey;
    QString m_selectedModelId = enhanceBackEnd(EnhanceProviderID::cloud).defaultModelId;
    EnhanceProviderID m_selectedEnhanceProviderId = EnhanceProviderID::bedrock;
    QString m_selectedBedrockModelId = enhanceBackEnd(EnhanceProviderID::bedrock).defaultModelId;
    QString m_selectedLocalModelId = enhanceBackEnd(EnhanceProviderID::localModel).defaultModelId;

    QString m_audioPipelineStatus = QStringLiteral("Idle");
    QString m_transcriptionStatus = QStringLiteral("Parakeet provider not initialized");
    QString m_parakeetModelStatus = QStringLiteral("Not loaded");
    ModelPrepState m_modelPrepState;
    ModelPrepState m_llmModelPrep;
    QString m_enhancementStatus = QStringLiteral("Idle");
    std::optional<QString> m_enhanceError;
    std::optional<QString> m_intentsSkipped;
    ErrorRetry m_enhanceErrorRetry = ErrorRetry::none;
    QList<DebugEvent> m_debugEvents;
    QList<double> m_waveformSamples;

    std::optional<double> m_modelLoadSeconds;
    std::optional<bool> m_speechProviderReady;
    std::optional<double> m_firstPartialLatencyMs;
    std::optional<double> m_realtimeFactor;
    std::optional<quint64> m_peakResidentBytes;
    std::optional<double> m_recordingDurationSeconds;
    std::optional<double> m_importedAudioSeconds;
    std::optional<QDateTime> m_recordingStartedAt;
    std::optional<QString> m_enhancementProviderId;
    std::optional<QString> m_enhancementModelLabel;
    std::optional<QString> m_enhancementPromptId;
    std::optional<qint64> m_enhancementInputChars;
    std::optional<qint64> m_enhancementOutputChars;
    std::optional<QString> m_enhanceEstimateText;
    std::optional<double> m_enhanceEstimateSeconds;
    std::optional<QDateTime> m_enhanceGenerationStartedAt;
    std::optional<double> m_enhancementDurationSeconds;
    std::optional<double> m_llmCallSeconds;
    std::optional<PrivacyMetrics> m_privacyMetrics;

    std::optional<QString> m_privacyPipelineStatus;
    QList<DetectedSpan> m_detectedPIISpans;
    bool m_diarizationEnabled = false;
    QList<TranscriptSegment> m_recordedSegments;
    QList<SpeakerSegment> m_speakerSegments;
    QString m_diarizationStatus = QStringLiteral("Idle");
    std::optional<double> m_diarizationModelLoadSeconds;
    std::optional<double> m_diarizationDurationSeconds;
    std::optional<QUuid> m_activeHistoryId;
    /// The note as the history wrote it (or cleared), once `transcript` and `versions` are on disk.
    void settleOnceWritten(const QString& transcript, const QList<TranscriptVersion>& versions);
    void historyWritten();

    // The note as the history last wrote it, restored from it or cleared, for hasUnsavedNote().
    QString m_settledTranscript;
    QList<TranscriptVersion> m_settledVersions;
    // The note last handed to the history and not written yet: settled once the history reports it written.
    std::optional<std::pair<QString, QList<TranscriptVersion>>> m_handedNote;
    /// The restored item's own measurements: what this session does not measure anew is saved from them.
    std::optional<SessionMetrics> m_restoredMetrics;
};

} // namespace vantrel
