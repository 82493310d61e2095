// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/RecoveredSession.h"
#include "store/SessionRecoveryFile.h"

#include <QObject>
#include <QTimer>

#include <optional>

namespace vantrel {

class DictationHistoryStore;
class SessionStore;

/**
 * Keeps the recovery copy of the open session in step with it, so that a process that dies (killed, out of
 * memory, a power cut) loses at most the last couple of seconds of what was typed or dictated.
 *
 * Writing: every change of the note (transcript, live partial text, versions), the patient, the history item it
 * belongs to or the context cart starts one write, `writeWithinMs` later; changes meanwhile go with it, so a
 * dictation writes every `writeWithinMs` while text arrives. Nothing changes, nothing is written. The snapshot
 * is taken on the GUI thread (the texts are shared, not copied); the note is put together, encoded and sealed on
 * the file's writer.
 *
 * Removing: the copy goes with the session it holds: Clear and restoring a saved session remove it at once, a
 * Save once the history has it on disk (unless the session changed since), and the quit once the history holds
 * everything (otherwise the quit writes it one last time).
 *
 * Starting: start() reads the copy a previous process left. One found while the session is still empty is put
 * back into it (SessionStore::restoreRecoveredSession) and offered (offersRecoveredSession) until the clinician
 * keeps it (saved to the history) or discards it (cleared), the session is saved to the history by another path
 * (Save, the Stop of a recording made over it), or the session is cleared or replaced; one found
 * after the clinician began a new note, or while a recording keeps the session, goes to the history instead.
 * No write starts before that read has ended, so the copy is never written over before it was read; a copy
 * that waits for its key is read later (SessionRecoveryFile) and then put back or filed the same way. Why a
 * copy stays unread is said in the session's debug log.
 *
 * Protection: whenever no copy can be kept (SessionRecoveryFile::notKept()), protectionOff() says why and
 * crashWouldLose() what a crash would lose now, for the window; both go once a copy is written again.
 *
 * GUI thread only. The session, the file and the history must outlive it.
 */
class SessionRecovery : public QObject {
    Q_OBJECT

public:
    struct Timing {
        int writeWithinMs = 2000; ///< from a change to the write that takes it
    };

    SessionRecovery(SessionStore& session, SessionRecoveryFile& file, DictationHistoryStore& history, Timing timing,
                    QObject* parent = nullptr);
    SessionRecovery(SessionStore& session, SessionRecoveryFile& file, DictationHistoryStore& history,
                    QObject* parent = nullptr)
        : SessionRecovery(session, file, history, Timing(), parent) {}

    /// Reads the copy a previous process left; writing starts once that has ended.
    void start();
    /// Whether a write is waiting for its time (or for start() to end).
    bool isWritePending() const { return m_timer.isActive() || m_pendingBeforeStart; }
    /// Whether the session holds one put back from the copy that the clinician has not kept or discarded yet.
    bool offersRecoveredSession() const { return m_offered; }
    /// Keeps the recovered session: saves it to the history; the copy goes once that save is on disk.
    void keepRecovered();
    /// Discards the recovered session: clears the session, and the copy with it.
    void discardRecovered();
    /// A Save to History was just asked: the copy goes once the history has written it, unless the session
    /// changed since.
    void removeAfterSave();
    /// The end of the application, after the history's last save: removes the copy when the history holds the
    /// note, else writes it once more; then waits until the disk has it.
    void finish();

    /// Why crash protection is off, with the step that helps: no copy of the session is kept. None while it is.
    const std::optional<QString>& protectionOff() const;
    /// Whether protection is off for want of the key from the keyring, so that tryAgain() may help.
    bool waitsForKeyring() const;
    /// The clinician's Try Again: asks the keyring once more, and writes the copy with the key it hands over.
    void tryAgain();
    /// What a crash would lose now, while protection is off: the note, its changes since it was saved, or nothing;
    /// when the history cannot save it either, that a quit would lose it too, why, and what keeps it meanwhile.
    QString crashWouldLose() const;
    /// Why the history cannot write the note now, with its step; none while it can.
    std::optional<QString> historyCannotSave() const;

Q_SIGNALS:
    /// offersRecoveredSession() changed.
    void offerChanged();
    /// protectionOff() or crashWouldLose() may have changed.
    void protectionChanged();

private:
    void changed();
    void historyChanged();
    void opened(const std::optional<RecoveredSession>& found);
    /// Puts `found` back into the session; false when the session refuses (a recording runs or is finishing).
    bool restore(const RecoveredSession& found);
    void writeNow();
    void removeCopy();
    void replaced();
    void historySaved(const std::optional<QString>& failure);
    /// Saved by whichever path: there is nothing left to keep or discard.
    void dropOfferOnceSaved();
    void setOffered(bool offered);
    bool holdsSomething() const;
    SessionRecoveryFile::Session snapshot() const;

    SessionStore& m_session;
    SessionRecoveryFile& m_file;
    DictationHistoryStore& m_history;
    QTimer m_timer;
    bool m_started = false;            // the previous copy has been read
    bool m_pendingBeforeStart = false; // a change came before that
    bool m_copyExists = false;         // a copy is on disk, or queued to be
    bool m_restoring = false;          // putting the found copy back: its own changes are no news
    bool m_offered = false;
    quint64 m_changes = 0;                    // changes of what the copy holds
    std::optional<quint64> m_removeAfterSave; // m_changes when a Save was asked
};

} // namespace vantrel
