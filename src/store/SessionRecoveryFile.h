// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/WriterLock.h"
#include "records/RecoveredSession.h"
#include "store/HistoryCrypto.h"
#include "store/OrderedWriter.h"
#include "store/SealedDocument.h"
#include "store/SealedFileStore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

/**
 * The recovery copy of the open session, "openSession.enc" beside the history: sealed under the history key by
 * the history's own rules (SealedFileStore: owner-only, replaced atomically, bounded on write and on read), so a
 * process killed mid-write leaves the previous copy whole. One writer: open() takes the copy's WriterLock for the
 * object's life; a process that cannot take it (another one writes the copy) neither reads nor writes it.
 * Writes and removals run in order on a thread of their own, the newest replacing one not yet started, so the
 * window never waits for the keyring or the disk.
 *
 * A copy found at the start is never written over or removed before it was read. One that cannot be opened for
 * want of the key (a locked keyring, one that did not answer, or no key that reads) stays where it is; each
 * write() reads it again and waits until it has been read, so a key that comes back brings it back (opened()
 * again). A keyring that declined is not asked again by those reads, only after tryAgain(). One that is
 * damaged, or sealed under another key (also one an unlocked keyring holds no key for, which would otherwise keep
 * a new key from being made), is moved aside to "openSession.enc.unreadable" ("….unreadable.2" and on when that
 * is taken, never over one set aside before) and the start goes on without it; when it cannot be
 * moved, nothing is written over it: each write() tries to move it again (or finds it moved away) first.
 * keptUnread() says why in either case. The history file is never touched here.
 *
 * Another process that holds the lock keeps this one from the copy; each write() tries the lock again, and once
 * it is had reads what that process left (opened() again) before writing. notKept() says, for the clinician,
 * why no copy is being kept whenever none can be (another holder, a copy waiting for its key or stuck, a write
 * that failed), and goes once a write or removal succeeds.
 *
 * Logs the file's name and failure details, never its content. GUI thread only.
 */
class SessionRecoveryFile : public QObject {
    Q_OBJECT

public:
    static inline const QString& fileName = HistoryCrypto::sessionRecoveryFileName;

    explicit SessionRecoveryFile(HistoryCrypto crypto, QObject* parent = nullptr);

    QString filePath() const { return m_store.fileUrl; }
    /// Takes the lock, then reads the copy a previous process left, off the GUI thread; ends in opened(). A
    /// reader's (Access::read) takes no lock, and moves and writes nothing.
    void open(SealedDocument::Access access = SealedDocument::Access::write);
    /// Whether this process holds the copy's lock; until then write() and remove() do nothing.
    bool isWriter() const { return m_lock.isHeld(); }
    /// Makes the session to write on the writer's thread, so a long note is put together there: it may hold
    /// only values of its own or implicitly shared ones.
    using Session = std::function<RecoveredSession()>;

    /// Queues sealing `session` in place of the copy; while a copy found waits for its key, asks for it again
    /// and holds `session` (the newest only) until it was read.
    void write(Session session);
    /// Queues removing the copy and its backup, after what was queued before; drops a write held. A copy found
    /// and not read stays.
    void remove();
    /// The clinician asks for the keyring again: forgets what it declined, and reads a copy that waits for its
    /// key once more. Until then a keyring that did not answer is not asked again by any write.
    void tryAgain();
    /// Blocks until what was queued is done: the end of the application.
    void finishWriting() { m_writer.waitUntilIdle(); }
    /// Why the copy of the open session is not being kept now, with the step that helps; none while it is.
    const std::optional<QString>& notKept() const { return m_notKept; }
    /// Whether notKept() is for want of the key from the keyring: tryAgain() is the step that helps.
    bool waitsForKeyring() const { return m_waitsForKeyring; }

Q_SIGNALS:
    /// What open() found: the session the copy holds; none without a copy, without the lock, or when it could
    /// not be read. Again with the session when a copy that waited for its key was read after all.
    void opened(const std::optional<vantrel::RecoveredSession>& session);
    /// The copy found stays unread where it is, and why, for the clinician: its key could not be had, or it
    /// could not be moved aside (then nothing is written here).
    void keptUnread(const QString& notice);
    /// A queued write or removal ended; the failure text when it failed.
    void written(const std::optional<QString>& failure);
    /// notKept() changed.
    void notKeptChanged();

private:
    /// A copy found that is still where it was, unread.
    enum class Unread {
        none,
        waitingForKey, ///< read again with each write
        stuck,         ///< damaged and could not be moved aside: nothing is written
    };

    /// Takes the lock, clears what a killed write left, and reads the copy; false when another holds the lock.
    bool takeAndRead();
    void read(SealedDocument::Access access);
    /// Moves the unreadable copy aside; false, and stuck, when it could not be moved.
    bool setAside();
    void setNotKept(const std::optional<QString>& notKept, bool forKeyring = false);
    void readFinished(SealedDocument::Access access, const SealedFileStore<RecoveredSession>::ReadOutcome& outcome);
    void finished(const Result<void>& result);

    SealedFileStore<RecoveredSession> m_store;
    WriterLock m_lock;
    Unread m_unread = Unread::none;
    bool m_reading = false;
    Session m_held; // the newest write asked while a copy found waits for its key
    std::optional<QString> m_notKept;
    bool m_waitsForKeyring = false;
    OrderedWriter m_writer{this}; // last: it finishes its jobs before the rest goes
};

} // namespace vantrel
