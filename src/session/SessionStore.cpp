// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/SessionStore.h"

#include "core/Graphemes.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "records/HistorySnapshotTarget.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace vantrel {

namespace {

// Keeps the state of a dictation session and tells views about it field by field through
// fieldChanged. Transcript changes end in announceTranscript, which keeps text, caret and revision
// in step, while a short list of recent edits lets a view catch up. Each workflow has one task
// slot, and a reset or restore cancels the patient's workflows before it clears their data. A
// saved note is handed to the history and counts as settled only once the history reports it
// written; hasUnsavedNote compares the session with that settled copy.
EnhanceProviderID loadSelectedProvider(const Settings& settings) {
    const std::optional<QString> stored = settings.optionalString(SettingsKeys::selectedEnhanceProviderId);
    if (stored) {
        if (const std::optional<EnhanceProviderID> provider = enhanceProviderFromRawValue(*stored))
            return *provider;
    }
    // A missing or unrecognised stored value ends here, so the store starts with a provider in any
    // case.
    return EnhanceProviderID::bedrock;
}

bool endsWithSpace(const QString& text) { return !text.isEmpty() && text.back().isSpace(); }

/// Read on the recovery copy's writer thread too: a plain search, as one regular expression is not to be matched
/// from two threads.
bool isLineBreak(QChar c) {
    // Besides line feed and carriage return, the vertical tab, form feed, next line, line
    // separator and paragraph separator end a line, so none of them gets into a title.
    switch (c.unicode()) {
    case u'\n':
    case 0x000B:
    case 0x000C:
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

/// The first line of the `trimmed` transcript, shortened; a blank one is named after `now`.
QString historyTitle(const QString& trimmed, const QDateTime& now) {
    if (trimmed.isEmpty()) {
        const QDateTime local = now.toLocalTime();
        const QLocale locale;
        return QStringLiteral("Untitled · ") + locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) +
               QStringLiteral(", ") + locale.toString(local.time(), QLocale::ShortFormat);
    }
    const auto breakAt = std::find_if(trimmed.cbegin(), trimmed.cend(), isLineBreak);
    const QString firstLine = breakAt == trimmed.cend() ? trimmed : trimmed.first(breakAt - trimmed.cbegin());
    constexpr qint64 titleLength = 60;
    // Length and cut both go through the grapheme helpers and not through QString's size, which
    // counts UTF-16 units and could split a character made of several.
    if (graphemes::count(firstLine) < titleLength)
        return firstLine;
    return graphemes::prefix(firstLine, titleLength) + QStringLiteral("…");
}

} // namespace

// The list has its full length from the start, so a pushed sample displaces the oldest one and the
// length stays the same.
QList<double> SessionStore::restingWaveform() { return QList<double>(waveformSampleCount, restingWaveformLevel); }

SessionStore::SessionStore(Settings& settings, const Clock& clock, QObject* parent)
    : QObject(parent), m_settings(settings), m_clock(clock), m_waveformSamples(restingWaveform()) {
    // Assigned directly: the setter would write a value just read back to the settings and send a
    // signal.
    m_selectedEnhanceProviderId = loadSelectedProvider(settings);
}

SessionStore::~SessionStore() = default;

void SessionStore::notify(Field which) { Q_EMIT fieldChanged(which); }

// MARK: - In-place changes and special setters

void SessionStore::setTranscriptText(const QString& value) { assignTranscript(value, m_transcriptCursor); }

void SessionStore::setTranscript(const QString& text, int cursor) { assignTranscript(text, cursor); }

// Replaces the whole text. No single edit describes the step from the old text to the new, so the
// list of recent edits starts over.
void SessionStore::assignTranscript(const QString& text, int cursor) {
    const bool changed = m_transcript.assign(text);
    if (changed) {
        m_recentTranscriptEdits.clear();
        // The revision itself rises later, in announceTranscript, so + 1 names the one this text
        // is about to get. If it was 7, the list now starts at 8, and transcriptEditsSince(7)
        // gives nullopt, which tells the view to take the whole text.
        m_recentTranscriptEditsFrom = m_transcriptRevision + 1;
    }
    announceTranscript(changed, cursor);
}

// The edit's third member, which insertAtCursor fills with continuesUtterance, keeps its default
// here.
bool SessionStore::editTranscript(const TextChange& change, const QString& inserted, int cursor) {
    return applyTranscriptEdit({change, inserted}, cursor);
}

// Returns false, with text and caret untouched, when the edit does not fit the text. An edit that
// fits but leaves the text as it was still moves the caret and returns true.
bool SessionStore::applyTranscriptEdit(const TranscriptEdit& edit, int cursor) {
    const TextChange& change = edit.change;
    // In a text of 10 characters, position 8 with 2 removed fits and with 3 removed does not;
    // position 10 with none removed appends. The added count must match the inserted text because
    // the edit is kept and handed out by transcriptEditsSince.
    const bool fits = change.position >= 0 && change.removed >= 0 && change.added == edit.inserted.size() &&
                      change.position + change.removed <= m_transcript.size();
    if (!fits)
        return false;
    const bool changed = m_transcript.replace(change.position, change.removed, edit.inserted);
    if (changed) {
        // A few edits are enough for a view that missed some turns; one further behind takes the whole text.
        constexpr qsizetype keptEdits = 32;
        // Dropping the oldest edit moves the start up by one, so entry 0 still leads from revision
        // m_recentTranscriptEditsFrom to the one after it.
        if (m_recentTranscriptEdits.size() == keptEdits) {
            m_recentTranscriptEdits.removeFirst();
            ++m_recentTranscriptEditsFrom;
        }
        m_recentTranscriptEdits.append(edit);
    }
    announceTranscript(changed, cursor);
    return true;
}

// Gives the edits that lead from `revision` to the current text, oldest first: an empty list when
// it is current, nullopt when the list does not reach back that far. With a start of 8 and three
// edits since (revision 11), asking from 9 skips one entry and gives the last two.
std::optional<QList<SessionStore::TranscriptEdit>> SessionStore::transcriptEditsSince(quint64 revision) const {
    if (revision < m_recentTranscriptEditsFrom || revision > m_transcriptRevision)
        return std::nullopt;
    return m_recentTranscriptEdits.mid(qsizetype(revision - m_recentTranscriptEditsFrom));
}

void SessionStore::announceTranscript(bool textChanged, int cursor) {
    // Both are stored before either is announced: a view hearing of the text never reads the old caret.
    const bool cursorDiffers = m_transcriptCursor != cursor;
    m_transcriptCursor = cursor;
    if (textChanged) {
        // Raised before the signal, so a listener that reads the revision in its slot gets the one
        // that belongs to the new text.
        ++m_transcriptRevision;
        Q_EMIT fieldChanged(Field::transcriptText);
    }
    if (cursorDiffers)
        Q_EMIT fieldChanged(Field::transcriptCursor);
}

void SessionStore::appendVersion(const TranscriptVersion& version) {
    const auto taken = [this](const QString& title) {
        return std::any_of(m_versions.cbegin(), m_versions.cend(),
                           [&title](const TranscriptVersion& other) { return other.title == title; });
    };
    TranscriptVersion added = version;
    // The number is put after the title as given, not after the last attempt: with "Letter" and
    // "Letter 2" taken, the result is "Letter 3".
    for (int number = 2; taken(added.title); ++number)
        added.title = version.title + QLatin1Char(' ') + QString::number(number);
    m_versions.append(added);
    notify(Field::versions);
}

void SessionStore::setEvidenceSearch(const QUuid& intentId, const EvidenceSearchState& state) {
    m_evidenceSearches.insert(intentId, state);
    notify(Field::evidenceSearches);
}

std::optional<EvidenceSearchState> SessionStore::evidenceSearch(const QUuid& intentId) const {
    const auto found = m_evidenceSearches.constFind(intentId);
    if (found == m_evidenceSearches.cend())
        return std::nullopt;
    return *found;
}

// Gathers the ids in a copy and calls the setter once, so dismissing several intents is one change
// to the field.
void SessionStore::dismissIntents(const QList<QUuid>& ids) {
    QSet<QUuid> dismissed = m_dismissedIntentIds;
    for (const QUuid& id : ids)
        dismissed.insert(id);
    setDismissedIntentIds(dismissed);
}

void SessionStore::removeEvidenceSearch(const QUuid& intentId) {
    m_evidenceSearches.remove(intentId);
    notify(Field::evidenceSearches);
}

// The signal is sent even when no snippet has this id.
void SessionStore::removeContextSnippet(const QUuid& snippetId) {
    m_contextCart.removeIf([&](const Snippet& snippet) { return snippet.id == snippetId; });
    notify(Field::contextCart);
}

void SessionStore::setMedicationCheck(const QUuid& versionId, const MedicationCheckState& state) {
    m_medicationCheck.insert(versionId, state);
    notify(Field::medicationCheck);
}

std::optional<QString> SessionStore::versionWarning(const QUuid& versionId) const {
    const auto found = m_versionWarnings.constFind(versionId);
    return found == m_versionWarnings.cend() ? std::nullopt : std::optional(*found);
}

void SessionStore::setVersionWarning(const QUuid& versionId, const QString& warning) {
    m_versionWarnings.insert(versionId, warning);
    notify(Field::versionWarnings);
}

// Permission is held for a pair of service and content: allowing one kind of content for a service
// says nothing about another kind.
bool SessionStore::allowsSend(CloudService service, SentContent content) const {
    return m_allowedSends.contains({int(service), int(content)});
}

// Adds to what was allowed before and takes the service off the declined ones. clearPatientWork
// empties both sets.
void SessionStore::allowSends(CloudService service, const QList<SentContent>& contents) {
    for (const SentContent content : contents)
        m_allowedSends.insert({int(service), int(content)});
    m_declinedServices.remove(int(service));
}

std::optional<SmartEditReceipt> SessionStore::smartEditReceipt(const QUuid& versionId) const {
    const auto found = m_smartEditReceipts.constFind(versionId);
    return found == m_smartEditReceipts.cend() ? std::nullopt : std::optional(*found);
}

void SessionStore::setSmartEditReceipt(const QUuid& versionId, const SmartEditReceipt& receipt) {
    m_smartEditReceipts.insert(versionId, receipt);
    notify(Field::smartEditReceipts);
}

void SessionStore::setPdfImportCancel(std::function<void()> action) {
    m_pdfImportCancel = std::move(action);
    notify(Field::pdfImportCancel);
}

void SessionStore::setSpeakerSegments(const QList<SpeakerSegment>& value) {
    m_speakerSegments = value;
    notify(Field::speakerSegments);
}

// Choosing the same provider again neither writes the settings nor refreshes a view.
void SessionStore::setSelectedEnhanceProviderId(EnhanceProviderID value) {
    if (value == m_selectedEnhanceProviderId)
        return;
    m_selectedEnhanceProviderId = value;
    m_settings.setValue(SettingsKeys::selectedEnhanceProviderId, rawValue(value));
    notify(Field::selectedEnhanceProviderId);
}

// MARK: - Task handles

Task& SessionStore::taskSlot(Workflow workflow) {
    // There is no default case, so the compiler can warn when a new Workflow has no slot.
    switch (workflow) {
    case Workflow::enhance:
        return m_enhanceTask;
    case Workflow::modelPrep:
        return m_modelPrepTask;
    case Workflow::llmPrep:
        return m_llmPrepTask;
    case Workflow::intent:
        return m_intentTask;
    case Workflow::medication:
        return m_medicationTask;
    case Workflow::generation:
        return m_generationTask;
    case Workflow::command:
        return m_commandTask;
    case Workflow::recipient:
        return m_recipientTask;
    case Workflow::diarization:
        return m_diarizationTask;
    case Workflow::fileImport:
        return m_fileImportTask;
    }
    Q_UNREACHABLE();
    return m_enhanceTask;
}

// The cast lets the const getter share the switch in taskSlot. The slot is only read and returned
// as a copy.
Task SessionStore::task(Workflow workflow) const { return const_cast<SessionStore*>(this)->taskSlot(workflow); }

void SessionStore::setTask(Workflow workflow, const Task& task) {
    Task& slot = taskSlot(workflow);
    // The recipient task has a Field of its own that views can follow, so it is assigned together
    // with that field. The other slots change without a signal.
    if (workflow == Workflow::recipient) {
        assign(slot, task, Field::recipientTask);
        return;
    }
    slot = task;
}

void SessionStore::cancelTask(Workflow workflow) {
    // The copy keeps the handle usable while cancel runs, whatever happens to the slot meanwhile.
    const Task running = task(workflow);
    running.cancel();
    setTask(workflow, Task());
}

void SessionStore::setEvidenceTask(const QUuid& intentId, const Task& task) {
    // An empty task removes the entry instead of being stored, so finished searches leave no empty
    // handles behind.
    if (task.isEmpty())
        m_evidenceTasks.remove(intentId);
    else
        m_evidenceTasks.insert(intentId, task);
}

void SessionStore::cancelEvidenceTask(const QUuid& intentId) {
    // The entry leaves the hash before cancel runs, so code that reacts to the cancel no longer
    // finds this search. An unknown id yields an empty Task.
    const Task running = m_evidenceTasks.take(intentId);
    running.cancel();
}

// resetSession and restoreHistoryItem refuse while this is true, because the clearPatientWork they
// call would cancel both of these tasks and cut the work on the last recording short.
bool SessionStore::isFinishingRecording() const {
    return m_diarizationTask.isRunning() || m_fileImportTask.isRunning();
}

// MARK: - Text operations

QString SessionStore::displayTranscript() const {
    // The unfinished segment is added for display only: the stored transcript and its revision do
    // not change.
    if (m_partialSegment.isEmpty())
        return transcriptText();
    return transcriptText() + QLatin1Char(' ') + m_partialSegment;
}

// Inserts the trimmed text at the caret with a space on each side that lacks one. In "ab cd" with
// the caret at 2, "x" becomes " x", as a space already follows; the text is then "ab x cd" and the
// caret 4. No space is added at the very start or end of the transcript.
void SessionStore::insertAtCursor(const QString& text, bool continuesUtterance) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    const int length = int(m_transcript.size());
    // setTranscript stores the caret as given, so it can lie outside the text. Without the clamp
    // the reads below could go past either end.
    const int cursor = std::clamp(m_transcriptCursor, 0, length);
    // Only the characters beside the cursor are read: the rest of a long note stays where it is.
    QString insertion = trimmed;
    if (cursor > 0 && !m_transcript.at(cursor - 1).isSpace())
        insertion.prepend(QLatin1Char(' '));
    if (cursor < length && !m_transcript.at(cursor).isSpace())
        insertion.append(QLatin1Char(' '));
    const int added = int(insertion.size());
    // Fits: the cursor is clamped.
    static_cast<void>(applyTranscriptEdit({{cursor, 0, added}, insertion, continuesUtterance}, cursor + added));
}

void SessionStore::appendCommandText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    if (m_commandText.isEmpty()) {
        setCommandText(trimmed);
        return;
    }
    // Joins with one space unless the text already ends in white space: "give" and "dose" make
    // "give dose". The member is changed in place, so the signal has to be sent by hand.
    m_commandText += endsWithSpace(m_commandText) ? trimmed : QLatin1Char(' ') + trimmed;
    notify(Field::commandText);
}

void SessionStore::pushWaveformSample(double level) {
    appendWaveformLevel(level);
    notify(Field::waveformSamples);
}

// Sends one signal for the whole batch, so listeners are not called for each level.
void SessionStore::pushWaveformSamples(const std::vector<float>& levels) {
    if (levels.empty())
        return;
    for (const float level : levels)
        appendWaveformLevel(level);
    notify(Field::waveformSamples);
}

void SessionStore::appendWaveformLevel(double level) {
    // Levels stay between 0.04 and 1.0: 0 becomes 0.04 and 1.7 becomes 1.0. NaN is tested first
    // because clamp relies on comparisons, which mean nothing for it.
    m_waveformSamples.append(std::isnan(level) ? 0.04 : std::clamp(level, 0.04, 1.0));
    if (m_waveformSamples.size() > waveformSampleCount)
        m_waveformSamples.remove(0, m_waveformSamples.size() - waveformSampleCount);
}

// Keeps the newest debugEventLimit events and drops the oldest. With inAppOnly the message stays
// in this list and is not printed, which is the choice for text taken from the note.
void SessionStore::logDebugEvent(const QString& message, LogVisibility visibility) {
    m_debugEvents.append(DebugEvent{QUuid::createUuid(), m_clock.now(), message});
    if (m_debugEvents.size() > debugEventLimit)
        m_debugEvents.remove(0, m_debugEvents.size() - debugEventLimit);
    notify(Field::debugEvents);
    if (visibility == LogVisibility::printed)
        log::printDebugLine(message);
}

// MARK: - Reset, restore, history snapshot

void SessionStore::addWorkflowClearUp(WorkflowScope scope, QObject* owner, std::function<void()> clearUp) {
    // Clear-ups run in the order they were added. The owner decides whether one may still run:
    // cancelWorkflows drops entries whose owner has become null.
    m_clearUps.push_back({scope, owner, std::move(clearUp)});
}

// Stops the tasks, then the evidence searches and the PDF import, and runs the registered
// clear-ups last, so a clear-up finds the task slots already emptied.
void SessionStore::cancelWorkflows(WorkflowScope scope) {
    // The two model preparations are not patient work: a Clear or restore leaves them running.
    for (Workflow workflow : {Workflow::enhance, Workflow::intent, Workflow::medication, Workflow::command,
                              Workflow::generation, Workflow::recipient, Workflow::diarization, Workflow::fileImport})
        cancelTask(workflow);
    if (scope == WorkflowScope::all) {
        cancelTask(Workflow::modelPrep);
        cancelTask(Workflow::llmPrep);
    }
    // The hash is emptied before the first cancel, so code that runs during a cancel can change
    // m_evidenceTasks without disturbing the loop.
    const QHash<QUuid, Task> searches = std::exchange(m_evidenceTasks, {});
    for (const Task& search : searches)
        search.cancel();
    if (m_pdfImportCancel) {
        // Moved out before the call, so an action that replaces m_pdfImportCancel does not destroy
        // the function while it is running.
        const std::function<void()> stop = std::move(m_pdfImportCancel);
        stop();
    }
    // Needed after the move too: a moved-from std::function is not sure to be empty. The setter
    // also tells the views.
    setPdfImportCancel({});
    setPdfImportStatus(std::nullopt);

    std::erase_if(m_clearUps, [](const WorkflowClearUp& entry) { return !entry.owner; });
    // A copy: a clear-up may register another owner's.
    const std::vector<WorkflowClearUp> clearUps = m_clearUps;
    for (const WorkflowClearUp& entry : clearUps) {
        // The owner is tested again because an earlier clear-up in this loop may have deleted it.
        if (entry.owner && (scope == WorkflowScope::all || entry.scope == scope))
            entry.clearUp();
    }
}

// Cancelling comes first, as stop actions and clear-ups may still change fields; the clearing
// after them then has the last word. Transcript, versions and metrics are left to the caller.
void SessionStore::clearPatientWork() {
    cancelWorkflows(WorkflowScope::patientWork);

    // Cleared in place, so observers hear of it even when a list was already empty.
    m_contextCart.clear();
    notify(Field::contextCart);
    m_detectedPIISpans.clear();
    notify(Field::detectedPIISpans);
    m_detectedIntents.clear();
    notify(Field::detectedIntents);
    m_dismissedIntentIds.clear();
    notify(Field::dismissedIntentIds);
    setGeneratingIntentId(std::nullopt);
    setIsDetectingIntents(false);
    setIntentsSkipped(std::nullopt);
    m_evidenceSearches.clear();
    notify(Field::evidenceSearches);
    m_medicationCheck.clear();
    notify(Field::medicationCheck);
    m_smartEditReceipts.clear();
    notify(Field::smartEditReceipts);
    m_versionWarnings.clear();
    notify(Field::versionWarnings);
    // Another patient's session: the clinician is asked again before anything of it leaves.
    m_allowedSends.clear();
    m_declinedServices.clear();
    // This removes the patient as well, so restoreHistoryItem can set the restored patient only
    // after this function has run.
    clearRecipient();
}

// Empties the session without saving the note, so a caller that wants to keep it has to save it
// first. When refused, it returns false and changes only the status and the debug log.
bool SessionStore::resetSession() {
    if (isFinishingRecording()) {
        setAudioPipelineStatus(QStringLiteral("Wait until the last recording is saved before clearing the session"));
        logDebugEvent(QStringLiteral("Clear refused: the last recording is still being finished"));
        return false;
    }
    clearPatientWork();
    setTranscript(QString(), 0);
    setPartialSegment(QString());
    m_versions.clear();
    notify(Field::versions);
    setSelectedVersionId(std::nullopt);
    setCommandText(QString());
    setCommandPartial(QString());
    setIsRunningCommand(false);
    setActiveHistoryId(std::nullopt);
    m_settledTranscript.clear();
    m_settledVersions.clear();
    // Drops a note that still waits for its write. Otherwise a later report from the history would
    // make the old note the settled copy of the new, empty session.
    m_handedNote.reset();
    setWaveformSamples(restingWaveform());
    // resetMetrics leaves this member alone, so without this line the machine facts of a restored
    // record would pass into the next one.
    m_restoredMetrics.reset();
    resetMetrics();
    logDebugEvent(QStringLiteral("Session reset"));
    // Sent at the end, so a listener finds the whole session replaced and not half of it.
    Q_EMIT sessionReplaced();
    return true;
}

// Returns false and leaves the session's content alone while a recording runs or is being
// finished. Otherwise it saves the note on screen, clears the patient's work and fills the fields
// from the record.
bool SessionStore::restoreHistoryItem(const DictationHistoryItem& item) {
    if (m_isRecording) {
        setAudioPipelineStatus(QStringLiteral("Stop the recording before opening a saved session"));
        return false;
    }
    if (isFinishingRecording()) {
        setAudioPipelineStatus(QStringLiteral("Wait until the last recording is saved before opening a saved session"));
        logDebugEvent(QStringLiteral("Restore refused: the last recording is still being finished"));
        return false;
    }
    // The note on screen goes to its record first, as at quit. Restoring that same record then shows what was
    // just saved, not the older copy the caller holds.
    const std::optional<DictationHistoryItem> saved = saveUnsavedNote();
    // `saved` is empty when there was nothing to save or no history is set. The caller's item is
    // used then, and also when the saved note belongs to another record.
    const DictationHistoryItem& restored = saved && saved->id == item.id ? *saved : item;
    clearPatientWork();

    setTranscript(restored.transcriptText, int(restored.transcriptText.size()));
    setPartialSegment(QString());
    setVersions(restored.versions);
    setSelectedVersionId(std::nullopt);
    setPatient(restored.patient);
    restoreMetrics(restored.metrics);
    setActiveHistoryId(restored.id);
    // Until settleOnceWritten fills these again, the restored note counts as unsaved. That lasts
    // as long as the history still has something to write.
    m_settledTranscript.clear();
    m_settledVersions.clear();
    // An item the history holds in memory only (it could not write it) is no safer here than it was there.
    settleOnceWritten(restored.transcriptText, restored.versions);
    // The title is the transcript's first line: in-app log only.
    logDebugEvent(QStringLiteral("Restored history item: ") + restored.title, LogVisibility::inAppOnly);
    Q_EMIT sessionReplaced();
    return true;
}

// Restores the item as usual, then takes back what holds only for a record from the history: that
// its note is settled and, if `inHistory` is false, its id.
bool SessionStore::restoreRecoveredSession(const DictationHistoryItem& item, bool inHistory,
                                           const QList<Snippet>& contextCart) {
    if (!restoreHistoryItem(item))
        return false;
    // With no active id, the next save gets a new one from makeHistoryItemWithoutTranscript.
    if (!inHistory)
        setActiveHistoryId(std::nullopt);
    // Nothing of it is known to be in the history.
    m_settledTranscript.clear();
    m_settledVersions.clear();
    // restoreHistoryItem may have left this note waiting for a write. Dropped here, it cannot be
    // settled by a later report.
    m_handedNote.reset();
    // Comes after the restore, which empties the cart in clearPatientWork.
    setContextCart(contextCart);
    return true;
}

// Gives nullopt both when there is nothing to record and when no history is set; a caller cannot
// tell the two apart from the result.
std::optional<DictationHistoryItem> SessionStore::persistToHistory() {
    std::optional<DictationHistoryItem> snapshot = makeHistoryItem();
    if (!snapshot || !m_history)
        return std::nullopt;
    DictationHistoryItem stored = m_history->upsert(*snapshot);
    // A note without an active id was given a new one in the snapshot. Keeping the stored record's
    // id makes the next save update that record instead of adding another.
    setActiveHistoryId(stored.id);
    settleOnceWritten(transcriptText(), m_versions);
    return stored;
}

void SessionStore::setHistoryTarget(HistorySnapshotTarget* target) {
    m_history = target;
    if (target)
        target->onWritten(this, [this, target] {
            // A callback registered with an earlier target can still arrive after a switch; it
            // must not settle a note handed to the present one.
            if (m_history == target)
                historyWritten();
        });
}

// Remembers the note as it was handed over. With no history, or one with nothing left to write, it
// is settled at once; otherwise the onWritten callback does it. Text typed in between differs from
// this copy and so stays unsaved.
void SessionStore::settleOnceWritten(const QString& transcript, const QList<TranscriptVersion>& versions) {
    m_handedNote.emplace(transcript, versions);
    if (!m_history || m_history->isWritten())
        historyWritten();
}

void SessionStore::historyWritten() {
    if (!m_handedNote)
        return;
    // The exchange empties m_handedNote while reading it, so another report with nothing handed
    // over returns above and sends no second noteWritten.
    std::tie(m_settledTranscript, m_settledVersions) = *std::exchange(m_handedNote, std::nullopt);
    Q_EMIT noteWritten();
}

// A blank transcript without versions is nothing to save, whatever was settled before. Otherwise
// the contents are compared, so an edit that is typed and then undone leaves the note saved.
bool SessionStore::hasUnsavedNote() const {
    if (transcriptText().trimmed().isEmpty() && m_versions.isEmpty())
        return false;
    return transcriptText() != m_settledTranscript || m_versions != m_settledVersions;
}

std::optional<DictationHistoryItem> SessionStore::saveUnsavedNote() {
    return hasUnsavedNote() ? persistToHistory() : std::nullopt;
}

std::optional<DictationHistoryItem> SessionStore::makeHistoryItem() const {
    return withTranscript(makeHistoryItemWithoutTranscript(), transcriptText(), m_clock.now());
}

// Fills in all but the title and the transcript. withTranscript adds those and decides whether
// there is anything to record.
DictationHistoryItem SessionStore::makeHistoryItemWithoutTranscript() const {
    std::optional<PatientIdentity> patient;
    // A patient with a blank name is left out, and the record then gets no patientKey.
    if (m_patient && !m_patient->name.trimmed().isEmpty())
        patient = m_patient;

    const QDateTime now = m_clock.now();
    DictationHistoryItem item;
    // Without an active id every call makes a new one, so two snapshots of an unsaved session
    // differ in id.
    item.id = m_activeHistoryId.value_or(QUuid::createUuid());
    item.versions = m_versions;
    item.createdAt = now;
    item.updatedAt = now;
    item.metrics = makeSessionMetrics();
    item.patient = patient;
    if (patient)
        item.patientKey = patient->patientKey();
    return item;
}

// Works from its arguments alone and reads no state of the store. A blank transcript with versions
// still makes a record, under a dated title. The title comes from the trimmed text, but the
// transcript is stored with its outer white space.
std::optional<DictationHistoryItem> SessionStore::withTranscript(DictationHistoryItem item, const QString& transcript,
                                                                 const QDateTime& now) {
    const QString trimmed = transcript.trimmed();
    if (trimmed.isEmpty() && item.versions.isEmpty())
        return std::nullopt;
    item.title = historyTitle(trimmed, now);
    item.transcriptText = transcript;
    return item;
}

QString SessionStore::makeHistoryTitle() const { return historyTitle(transcriptText().trimmed(), m_clock.now()); }

SessionMetrics SessionStore::makeSessionMetrics() const {
    // A restored record keeps the machine and model facts of when it was made; this process fills in the rest.
    const SessionMetrics restored = m_restoredMetrics.value_or(SessionMetrics());
    SessionMetrics metrics;
    const MachineFacts machine = m_readMachine ? m_readMachine() : MachineFacts();
    metrics.osVersion = restored.osVersion ? restored.osVersion : machine.osVersion;
    metrics.deviceModel = restored.deviceModel ? restored.deviceModel : machine.deviceModel;
    // The restored value wins, then the machine's reading; an empty reading becomes nullopt, not
    // an empty string.
    metrics.thermalStateAtEnd = restored.thermalStateAtEnd       ? restored.thermalStateAtEnd
                                : machine.thermalState.isEmpty() ? std::nullopt
                                                                 : std::optional(machine.thermalState);
    metrics.audioRoute = restored.audioRoute ? restored.audioRoute : m_audioRoute ? m_audioRoute() : std::nullopt;
    metrics.modelLoadSeconds = restored.modelLoadSeconds ? restored.modelLoadSeconds : m_modelLoadSeconds;
    metrics.speechProviderReady = restored.speechProviderReady ? restored.speechProviderReady : m_speechProviderReady;
    // These come from the members without a look at `restored`, because restoreMetrics has already
    // copied the record's values into them.
    metrics.firstPartialLatencyMs = m_firstPartialLatencyMs;
    metrics.realtimeFactor = m_realtimeFactor;
    // The record's field is signed and the member is not, so a value above INT64_MAX is capped
    // before the conversion.
    if (m_peakResidentBytes)
        metrics.peakResidentBytes = qint64(std::min<quint64>(*m_peakResidentBytes, quint64(INT64_MAX)));
    // A measured duration wins over the estimate below. For a start 2500 ms ago the estimate is
    // 2.5; if the clock was set back meanwhile, it is 0 and not negative.
    metrics.recordingDurationSeconds = m_recordingDurationSeconds;
    // A recording still running has lasted until now: a copy made meanwhile keeps that much of its length.
    if (!metrics.recordingDurationSeconds && m_recordingStartedAt)
        metrics.recordingDurationSeconds = std::max(0.0, double(m_recordingStartedAt->msecsTo(m_clock.now())) / 1000.0);
    metrics.importedAudioSeconds = m_importedAudioSeconds;
    metrics.enhancementProviderId = m_enhancementProviderId;
    metrics.enhancementModelLabel = m_enhancementModelLabel;
    metrics.enhancementPromptId = m_enhancementPromptId;
    metrics.enhancementInputChars = m_enhancementInputChars;
    metrics.enhancementOutputChars = m_enhancementOutputChars;
    metrics.enhancementDurationSeconds = m_enhancementDurationSeconds;
    metrics.llmCallSeconds = m_llmCallSeconds;
    metrics.privacyMetrics = m_privacyMetrics;
    metrics.diarizationModelLoadSeconds =
        restored.diarizationModelLoadSeconds ? restored.diarizationModelLoadSeconds : m_diarizationModelLoadSeconds;
    metrics.diarizationDurationSeconds = m_diarizationDurationSeconds;
    // The record's count stands until this session has segments. Then distinct speaker ids are
    // counted: segments of A, B and A give 2.
    metrics.speakerCount = restored.speakerCount;
    if (!m_speakerSegments.isEmpty()) {
        QSet<QString> speakers;
        for (const SpeakerSegment& segment : m_speakerSegments)
            speakers.insert(segment.speakerId);
        metrics.speakerCount = speakers.size();
    }
    return metrics;
}

// Absent values are written too, so a figure missing from this run does not leave an earlier run's
// figure in its place.
void SessionStore::setEnhancementMeasurements(const EnhancementMeasurements& measured) {
    setEnhancementProviderId(measured.providerId);
    setEnhancementModelLabel(measured.modelLabel);
    setEnhancementPromptId(measured.promptId);
    setEnhancementInputChars(measured.inputChars);
    setEnhancementOutputChars(measured.outputChars);
    setEnhancementDurationSeconds(measured.durationSeconds);
    setLlmCallSeconds(measured.llmCallSeconds);
    setPrivacyMetrics(measured.privacyMetrics);
    setDetectedPIISpans(measured.piiSpans);
}

void SessionStore::restoreMetrics(const std::optional<SessionMetrics>& restored) {
    // Comes first, so a record without metrics does not keep the figures of the session before.
    resetMetrics();
    // Kept whole beside the setters below: makeSessionMetrics reads facts from it that are not
    // copied into a member here, such as osVersion and audioRoute.
    m_restoredMetrics = restored;
    if (!restored)
        return;
    const SessionMetrics& metrics = *restored;
    setFirstPartialLatencyMs(metrics.firstPartialLatencyMs);
    setRealtimeFactor(metrics.realtimeFactor);
    const std::optional<qint64>& peak = metrics.peakResidentBytes;
    // A negative stored value becomes 0, as converting -1 to the unsigned type would give a huge
    // number.
    setPeakResidentBytes(peak ? std::optional<quint64>(quint64(std::max<qint64>(0, *peak))) : std::nullopt);
    setRecordingDurationSeconds(metrics.recordingDurationSeconds);
    setImportedAudioSeconds(metrics.importedAudioSeconds);
    setEnhancementProviderId(metrics.enhancementProviderId);
    setEnhancementModelLabel(metrics.enhancementModelLabel);
    setEnhancementPromptId(metrics.enhancementPromptId);
    setEnhancementInputChars(metrics.enhancementInputChars);
    setEnhancementOutputChars(metrics.enhancementOutputChars);
    setEnhancementDurationSeconds(metrics.enhancementDurationSeconds);
    setLlmCallSeconds(metrics.llmCallSeconds);
    setPrivacyMetrics(metrics.privacyMetrics);
    setDiarizationDurationSeconds(metrics.diarizationDurationSeconds);
}

// The load times of the models and m_speechProviderReady are not touched: they also hold for the
// next session in this process, and makeSessionMetrics still needs them.
void SessionStore::resetMetrics() {
    setFirstPartialLatencyMs(std::nullopt);
    setRealtimeFactor(std::nullopt);
    setPeakResidentBytes(std::nullopt);
    setRecordingDurationSeconds(std::nullopt);
    setImportedAudioSeconds(std::nullopt);
    setRecordingStartedAt(std::nullopt);
    setEnhancementProviderId(std::nullopt);
    setEnhancementModelLabel(std::nullopt);
    setEnhancementPromptId(std::nullopt);
    setEnhancementInputChars(std::nullopt);
    setEnhancementOutputChars(std::nullopt);
    setEnhancementDurationSeconds(std::nullopt);
    setEnhanceEstimateText(std::nullopt);
    setEnhanceEstimateSeconds(std::nullopt);
    setEnhanceGenerationStartedAt(std::nullopt);
    setEnhanceError(std::nullopt);
    setLlmCallSeconds(std::nullopt);
    setPrivacyMetrics(std::nullopt);
    m_recordedSegments.clear();
    notify(Field::recordedSegments);
    setSpeakerSegments({});
    setDiarizationDurationSeconds(std::nullopt);
    setDiarizationStatus(m_diarizationEnabled ? QStringLiteral("Idle (enabled)") : QStringLiteral("Disabled"));
}

// From clearPatientWork the task slot is already empty and the cancel does nothing more; it is
// here so that the function also works when called by itself.
void SessionStore::clearRecipient() {
    cancelTask(Workflow::recipient);
    setRecipient(std::nullopt);
    setRecipientStatus(RecipientStatus::none);
    setIsDetectingRecipient(false);
    setPatient(std::nullopt);
    setCcList({});
}

// MARK: - Visible intents

QList<DetectedIntent> SessionStore::visibleIntents() const {
    QList<DetectedIntent> visible;
    for (const DetectedIntent& intent : m_detectedIntents) {
        if (intent.status != IntentStatus::willDo)
            continue;
        // With no m_isActionEnabled set, no intent is visible at all.
        if (!m_isActionEnabled || !m_isActionEnabled(intent.kind))
            continue;
        if (m_dismissedIntentIds.contains(intent.id))
            continue;
        visible.append(intent);
    }
    return visible;
}

} // namespace vantrel
