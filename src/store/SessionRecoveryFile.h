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
 * A copy that cannot be opened (damaged, or sealed under another key) is never fatal and never written over:
 * it is moved aside to "openSession.enc.unreadable" and the start goes on without it. The history file is never
 * touched here.
 *
 * Logs the file's name and failure details, never its content. GUI thread only.
 */
class SessionRecoveryFile : public QObject {
    Q_OBJECT

public:
    static inline const QString fileName = QStringLiteral("openSession.enc");

    explicit SessionRecoveryFile(HistoryCrypto crypto, QObject* parent = nullptr);

    QString filePath() const { return m_store.fileUrl; }
    /// Where an unreadable copy is moved.
    QString unreadablePath() const { return filePath() + QStringLiteral(".unreadable"); }
    /// Takes the lock, then reads the copy a previous process left, off the GUI thread; ends in opened(). A
    /// reader's (Access::read) takes no lock, and moves and writes nothing.
    void open(SealedDocument::Access access = SealedDocument::Access::write);
    /// Whether this process holds the copy's lock; until then write() and remove() do nothing.
    bool isWriter() const { return m_lock.isHeld(); }
    /// Queues sealing `session` in place of the copy.
    void write(const RecoveredSession& session);
    /// Queues removing the copy and its backup, after what was queued before.
    void remove();
    /// Blocks until what was queued is done: the end of the application.
    void finishWriting() { m_writer.waitUntilIdle(); }

Q_SIGNALS:
    /// What open() found: the session the copy holds; none without a copy, without the lock, or when it was
    /// unreadable (and moved aside).
    void opened(const std::optional<vantrel::RecoveredSession>& session);
    /// A queued write or removal ended; the failure text when it failed.
    void written(const std::optional<QString>& failure);

private:
    void read(SealedDocument::Access access);
    void readFinished(SealedDocument::Access access, const SealedFileStore<RecoveredSession>::ReadOutcome& outcome);
    void finished(const Result<void>& result);

    SealedFileStore<RecoveredSession> m_store;
    WriterLock m_lock;
    OrderedWriter m_writer{this}; // last: it finishes its jobs before the rest goes
};

} // namespace vantrel
