// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/SessionRecovery.h"

#include "session/SessionStore.h"
#include "store/DictationHistoryStore.h"
#include "store/SessionRecoveryFile.h"

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

using Field = SessionStore::Field;

bool isRecovered(Field field) {
    switch (field) {
    case Field::transcriptText:
    case Field::partialSegment:
    case Field::versions:
    case Field::contextCart:
    case Field::patient:
    case Field::activeHistoryId:
    case Field::selectedVersionId:
    case Field::detectedIntents:
    case Field::dismissedIntentIds:
    case Field::recordingDurationSeconds: // the length shown with the note, set as a recording stops
        return true;
    default:
        return false;
    }
}

} // namespace

SessionRecovery::SessionRecovery(SessionStore& session, SessionRecoveryFile& file, DictationHistoryStore& history,
                                 Timing timing, QObject* parent)
    : QObject(parent), m_session(session), m_file(file), m_history(history) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(timing.writeWithinMs);
    connect(&m_timer, &QTimer::timeout, this, &SessionRecovery::writeNow);
    connect(&m_session, &SessionStore::fieldChanged, this, [this](Field field) {
        if (isRecovered(field))
            changed();
    });
    connect(&m_session, &SessionStore::sessionReplaced, this, &SessionRecovery::replaced);
    connect(&m_history, &DictationHistoryStore::saveFinished, this, &SessionRecovery::historySaved);
    connect(&m_file, &SessionRecoveryFile::opened, this, &SessionRecovery::opened);
    connect(&m_file, &SessionRecoveryFile::keptUnread, this,
            [this](const QString& notice) { m_session.logDebugEvent(notice); });
    connect(&m_file, &SessionRecoveryFile::notKeptChanged, this, &SessionRecovery::protectionChanged);
    // What a crash would lose follows the history's writes, and its key.
    connect(&m_session, &SessionStore::noteWritten, this, [this] {
        dropOfferOnceSaved();
        Q_EMIT protectionChanged();
    });
    for (void (SealedStore::*signal)() :
         {&SealedStore::loadingChanged, &SealedStore::loadFailureChanged, &SealedStore::readOnlyNoticeChanged,
          &SealedStore::saveFailureChanged, &SealedStore::waitingForKeyChanged})
        connect(&m_history, signal, this, &SessionRecovery::historyChanged);
}

void SessionRecovery::historyChanged() {
    // The history saves again (its Try Again got the key, a file was set aside, the disk has room): what kept the
    // copy from being written may have gone too, so it is written now, not at the next change.
    if (m_started && m_file.notKept() && !historyCannotSave() && !m_history.isLoading()) {
        if (m_file.waitsForKeyring())
            tryAgain();
        else if (holdsSomething())
            writeNow();
    }
    Q_EMIT protectionChanged();
}

const std::optional<QString>& SessionRecovery::protectionOff() const { return m_file.notKept(); }

std::optional<QString> SessionRecovery::historyCannotSave() const {
    if (m_history.loadFailure())
        return m_history.document().openingFailure();
    if (m_history.readOnlyNotice())
        return m_history.readOnlyNotice();
    if (m_history.isWaitingForKey())
        return tr("History waits for your keyring to hand over the encryption key.");
    return m_history.saveFailure();
}

QString SessionRecovery::crashWouldLose() const {
    if (!m_session.hasUnsavedNote())
        return holdsSomething() ? tr("A crash now would lose nothing: this note is saved in History as it stands.")
                                : tr("A crash now would lose nothing yet: this window holds no note.");
    if (const std::optional<QString> history = historyCannotSave())
        return (m_session.hasWrittenNote()
                    ? tr("A crash or a quit now would lose the changes made since this note was last saved: History "
                         "cannot save them either. %1")
                    : tr("A crash or a quit now would lose this note: History cannot save it either. %1"))
                   .arg(*history) +
               QLatin1Char(' ') +
               tr("Until one of them works again, Copy puts the note on the clipboard to keep it elsewhere.");
    return m_session.hasWrittenNote()
               ? tr("A crash now would lose the changes made since this note was last saved. Save to History keeps "
                    "them.")
               : tr("A crash now would lose this note. Save to History keeps it.");
}

bool SessionRecovery::waitsForKeyring() const { return m_file.waitsForKeyring(); }

void SessionRecovery::tryAgain() {
    m_file.tryAgain();
    writeNow(); // held until a copy that waits for its key has been read
}

void SessionRecovery::start() { m_file.open(); }

void SessionRecovery::changed() {
    if (m_restoring)
        return;
    ++m_changes;
    if (!m_started)
        m_pendingBeforeStart = true;
    else if (!m_timer.isActive()) // a write already waiting takes this change too
        m_timer.start();
}

void SessionRecovery::opened(const std::optional<RecoveredSession>& found) {
    m_started = true;
    if (found) {
        m_copyExists = true;
        // A recording keeps its session: restoring would be refused.
        const bool busy = holdsSomething() || m_session.isRecording() || m_session.isFinishingRecording();
        if (!busy && restore(*found)) {
            m_session.logDebugEvent(QStringLiteral("Restored the session left open when Vantrel last stopped"));
            setOffered(true);
        } else {
            // A new note was begun before the copy was read, or a recording keeps the session: both are kept,
            // the found one in the history, before any write replaces the copy.
            m_history.upsert(found->item);
            m_session.logDebugEvent(QStringLiteral("Saved the session left open when Vantrel last stopped to History"));
        }
    }
    if (std::exchange(m_pendingBeforeStart, false))
        m_timer.start();
}

bool SessionRecovery::restore(const RecoveredSession& found) {
    m_restoring = true;
    const bool restored = m_session.restoreRecoveredSession(found.item, found.inHistory, found.contextCart);
    if (restored) { // as it was left: on the version chosen, with the documents it suggested
        const QList<TranscriptVersion>& versions = m_session.versions();
        if (std::any_of(versions.cbegin(), versions.cend(),
                        [&](const TranscriptVersion& version) { return version.id == found.selectedVersionId; }))
            m_session.setSelectedVersionId(found.selectedVersionId);
        m_session.setDetectedIntents(found.detectedIntents);
        m_session.setDismissedIntentIds(found.dismissedIntentIds);
    }
    m_restoring = false;
    return restored;
}

bool SessionRecovery::holdsSomething() const {
    return m_session.transcriptLength() > 0 || !m_session.partialSegment().isEmpty() ||
           !m_session.versions().isEmpty() || !m_session.contextCart().isEmpty();
}

SessionRecoveryFile::Session SessionRecovery::snapshot() const {
    // Bringing the latest keystrokes into a long note copies all of it while another holds the text (the
    // editor, or the write before): that is left to the writer's thread, so a keystroke never waits for it.
    DictationHistoryItem item = m_session.makeHistoryItemWithoutTranscript();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return [item = std::move(item), now, transcript = m_session.gatheredTranscript(),
            partial = m_session.partialSegment(), inHistory = m_session.activeHistoryId().has_value(),
            cart = m_session.contextCart(), selectedVersionId = m_session.selectedVersionId(),
            detectedIntents = m_session.detectedIntents(), dismissedIntentIds = m_session.dismissedIntentIds()] {
        const QString& text = transcript.text();
        RecoveredSession copy;
        // A note of white space only, or a cart alone, has no history item of its own: the copy keeps it all the
        // same.
        copy.item = SessionStore::withTranscript(item, text, item.createdAt)
                        .value_or(DictationHistoryItem{item.id, {}, {}, {}, now, now, {}, {}, {}});
        copy.item.transcriptText = partial.isEmpty() ? text : text + QLatin1Char(' ') + partial;
        copy.inHistory = inHistory;
        copy.contextCart = cart;
        copy.selectedVersionId = selectedVersionId;
        copy.detectedIntents = detectedIntents;
        copy.dismissedIntentIds = dismissedIntentIds;
        return copy;
    };
}

void SessionRecovery::writeNow() {
    m_timer.stop();
    if (!holdsSomething())
        return removeCopy(); // nothing left to lose
    m_file.write(snapshot());
    m_copyExists = true;
}

void SessionRecovery::removeCopy() {
    if (!std::exchange(m_copyExists, false))
        return;
    m_file.remove();
}

void SessionRecovery::replaced() {
    if (m_restoring)
        return;
    // Cleared, or the note of a saved session: what it held has gone, or is in the history.
    m_timer.stop();
    m_pendingBeforeStart = false;
    m_removeAfterSave.reset();
    removeCopy();
    setOffered(false);
}

void SessionRecovery::keepRecovered() {
    if (!m_offered)
        return;
    m_session.persistToHistory();
    removeAfterSave();
    setOffered(false);
}

void SessionRecovery::discardRecovered() {
    if (m_offered)
        m_session.resetSession(); // the copy goes with it
}

void SessionRecovery::removeAfterSave() { m_removeAfterSave = m_changes; }

void SessionRecovery::historySaved(const std::optional<QString>& failure) {
    // Saved by whichever path (Save, the Stop of a recording made over it, Keep): there is nothing left to keep
    // or discard, and a Discard now would clear a saved note.
    if (!failure)
        dropOfferOnceSaved();
    // Only once the last save asked for is on disk: an earlier one in flight does not hold the Save's note.
    if (!m_removeAfterSave || failure || m_history.isSaving())
        return;
    const quint64 asked = *std::exchange(m_removeAfterSave, std::nullopt);
    if (asked != m_changes)
        return; // changed since: the copy stays, and the write on its way brings it up to date
    m_timer.stop();
    removeCopy();
}

void SessionRecovery::dropOfferOnceSaved() {
    if (m_offered && !m_history.isSaving() && m_session.activeHistoryId() && !m_session.hasUnsavedNote())
        setOffered(false);
}

void SessionRecovery::finish() {
    const bool historyHoldsIt =
        !m_session.hasUnsavedNote() && !m_history.holdsUnsavedChanges() && !m_history.saveFailure();
    // A copy never read yet stays as it is, for the next start.
    if (m_started && historyHoldsIt)
        removeCopy();
    else if (m_started && (m_timer.isActive() || m_copyExists))
        writeNow();
    m_timer.stop();
    m_file.finishWriting();
}

void SessionRecovery::setOffered(bool offered) {
    if (std::exchange(m_offered, offered) != offered)
        Q_EMIT offerChanged();
}

} // namespace vantrel
