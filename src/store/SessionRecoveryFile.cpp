// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SessionRecoveryFile.h"

#include "core/Async.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/SaveTemporaries.h"
#include "store/SealedFile.h"
#include "store/SecretCache.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Keeps one sealed copy of the open session on disk and hands back the one an earlier process
// left. For a writer, open() takes the lock and reads in the background; readFinished() then
// settles whether the copy was read, waits for its key or is moved aside. write() reaches the
// writer only when the lock is held, no read runs and nothing found is still unread; otherwise the
// session is held, or dropped when the lock is refused or the copy is stuck. m_unread, m_reading
// and m_held carry that state between calls.
VANTREL_LOG_CATEGORY(lcRecovery, "SessionRecoveryFile")

namespace vantrel {

namespace {

SealedFileStore<RecoveredSession> recoveryStore(const HistoryCrypto& crypto) {
    // Copies of the crypto, so the writer's thread shares nothing with the GUI thread.
    SealedFileStore<RecoveredSession> store{
        crypto.filePath(SessionRecoveryFile::fileName),
        [crypto](const QList<QByteArrayView>& parts, const ByteSink& out) { return crypto.seal(parts, out); },
        [crypto](QByteArray sealed) { return crypto.open(std::move(sealed)); },
        [](const RecoveredSession& session) -> Result<QByteArray> {
            return QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact);
        },
        [](QByteArray plaintext) -> Result<RecoveredSession> {
            QJsonParseError parseError{};
            const QJsonDocument document = QJsonDocument::fromJson(plaintext, &parseError);
            if (parseError.error != QJsonParseError::NoError)
                return Error::failure(QStringLiteral("The stored data could not be read."),
                                      QStringLiteral("recovery: ") + parseError.errorString());
            // JSON that parses but is no object, such as [1], is passed on as a null value and not
            // as an empty object, so it is not mistaken for {}.
            return json::decode<RecoveredSession>(
                [&] { return RecoveredSession::fromJson(document.isObject() ? document.object() : QJsonValue()); });
        },
        &HistoryCrypto::isKeyringSlow,
    };
    store.keyMissing = &HistoryCrypto::isKeyMissing;
    return store;
}

// Removes `path`; a file already gone is no failure.
Result<void> removeFile(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return {};
    // errno is turned into text first, before the calls that build the message can change it.
    const QString reason = qt_error_string(errno);
    return Error::failure(
        QCoreApplication::translate("SessionRecoveryFile", "The recovery copy of your session could not be removed: %1")
            .arg(reason),
        reason);
}

} // namespace

SessionRecoveryFile::SessionRecoveryFile(HistoryCrypto crypto, QObject* parent)
    : QObject(parent), m_store(recoveryStore(crypto)) {}

void SessionRecoveryFile::open(SealedDocument::Access access) {
    if (access == SealedDocument::Access::read)
        return read(access);
    if (!takeAndRead()) {
        qCInfo(lcRecovery) << "another process keeps the recovery copy, or its lock could not be opened; this one "
                              "keeps none until it can take it";
        postTo(this, [this] { Q_EMIT opened(std::nullopt); });
    }
}

bool SessionRecoveryFile::takeAndRead() {
    if (const std::optional<WriterLock::Refusal> refused = m_lock.tryTake(filePath())) {
        const QFileInfo lock(WriterLock::lockPath(filePath()));
        setNotKept(refused->heldElsewhere
                       ? tr("Another Vantrel window keeps the crash copy of its session, so this window keeps none. "
                            "Close the other window: this one then keeps its own.")
                       : tr("%1 in the folder %2 could not be opened (%3). Check that the folder is yours and "
                            "writable.")
                             .arg(lock.fileName(), lock.absolutePath(), refused->reason));
        return false;
    }
    // Done only under the lock, since without it such a file could belong to a write another
    // process is still making.
    if (const int removed = removeStaleSaveTemporaries(filePath()))
        qCInfo(lcRecovery) << "removed" << removed << "temporary files of an interrupted recovery write";
    read(SealedDocument::Access::write);
    return true;
}

void SessionRecoveryFile::read(SealedDocument::Access access) {
    // Until readFinished() clears this, write() holds its session and tryAgain() starts no second
    // read.
    m_reading = true;
    runInBackground<SealedFileStore<RecoveredSession>::ReadOutcome>(
        this, CancelToken(), [store = m_store](const CancelToken&) { return store.read(); },
        [this, access](const SealedFileStore<RecoveredSession>::ReadOutcome& outcome) {
            readFinished(access, outcome);
        });
}

void SessionRecoveryFile::readFinished(SealedDocument::Access access,
                                       const SealedFileStore<RecoveredSession>::ReadOutcome& outcome) {
    using Status = SealedFileStore<RecoveredSession>::ReadOutcome::Status;
    m_reading = false;
    // Clears m_unread and notes whether this read was a retry for a copy waiting for its key; the
    // cases below set it again if the copy still cannot be read.
    const bool again = std::exchange(m_unread, Unread::none) == Unread::waitingForKey;
    std::optional<RecoveredSession> found;
    switch (outcome.status) {
    case Status::loaded:
        qCInfo(lcRecovery) << "found the recovery copy of a session that was not closed";
        found = outcome.value;
        break;
    case Status::notYet: // the keyring is asked again at tryAgain(), not by itself
    case Status::keyMissing:
        if (access == SealedDocument::Access::write) {
            // Whole for all that is known: it waits where it is for the key, and nothing goes over it meanwhile.
            m_unread = Unread::waitingForKey;
            // A retry that still lacks the key ends quietly: the notices went out the first time,
            // and m_held stays for the next read.
            if (again)
                return;
            qCWarning(lcRecovery) << "the recovery copy waits for its key:" << outcome.failure;
            setNotKept(tr("The copy of the session left open when Vantrel last stopped waits, unread, for its "
                          "encryption key, and nothing is written over it. %1")
                           .arg(outcome.failure),
                       true);
            Q_EMIT keptUnread(tr("The session left open when Vantrel last stopped is kept as it is until its "
                                 "encryption key can be read: %1")
                                  .arg(outcome.failure));
        }
        break;
    case Status::failed:
        qCWarning(lcRecovery) << "the recovery copy could not be opened:" << outcome.failure;
        if (access == SealedDocument::Access::write)
            setAside();
        break;
    case Status::absent:
        break;
    }
    // A read that is no retry reports what it found, even nothing; a retry reports only a session,
    // as listeners were already told there was none.
    if (!again || found)
        Q_EMIT opened(found);
    // Comes after opened(), so a directly connected listener that calls remove() also drops the
    // held session. If A and then B were asked for while the read ran, m_held is B, and only B is
    // written.
    if (m_unread == Unread::none && m_held)
        write(std::exchange(m_held, nullptr));
}

bool SessionRecoveryFile::setAside() {
    // Kept for whoever can open it, out of the way of the copies this process writes. One the clinician moved
    // away is out of the way already.
    const Result<QString> moved = SealedFile::setAside(filePath());
    struct stat status {};
    // lstat() looks at the name itself, so a dangling link still counts as a copy in the way; only
    // ENOENT shows that the place is free.
    if (moved || (::lstat(QFile::encodeName(filePath()).constData(), &status) != 0 && errno == ENOENT)) {
        m_unread = Unread::none;
        return true;
    }
    // write() comes back here each time while the copy is stuck, so the log line and keptUnread()
    // are kept for the change to stuck, while the notice is renewed each time.
    const bool stuckBefore = std::exchange(m_unread, Unread::stuck) == Unread::stuck;
    m_held = nullptr;
    const QFileInfo copy(filePath());
    const QString notice =
        tr("No recovery copy of this session is kept: %1, left when Vantrel last stopped, could not be opened, nor "
           "moved aside (%2), and nothing is written over it. Move %1 out of the folder %3.")
            .arg(copy.fileName(), moved.error().message, copy.absolutePath());
    setNotKept(notice);
    if (!stuckBefore) {
        qCWarning(lcRecovery) << "the unreadable recovery copy could not be moved aside; nothing is written over it:"
                              << moved.error().detail;
        Q_EMIT keptUnread(notice);
    }
    return false;
}

// When the lock is refused, the session is dropped and the next call tries again. When it is had,
// takeAndRead() has started a read, so the session is held until readFinished() passes it back
// here.
void SessionRecoveryFile::write(Session session) {
    if (!isWriter()) {
        // Another process had the copy: once it lets go, what it left is read before anything is written.
        if (takeAndRead())
            m_held = std::move(session);
        return;
    }
    if (m_unread == Unread::stuck && !setAside())
        return;
    if (m_unread == Unread::waitingForKey || m_reading) {
        m_held = std::move(session);
        if (!m_reading)
            read(SealedDocument::Access::write);
        return;
    }
    // session() is called inside the job, which works on its own copy of the store and so touches
    // no member from the writer's thread.
    m_writer.submit([store = m_store, session = std::move(session)] { return store.write(session()); },
                    [this](const Result<void>& result) {
                        finished(result);
                        // Failures for want of the key are told apart from others, such as a full
                        // disk, where asking the keyring again would not help.
                        const bool forKeyring = !result && (HistoryCrypto::isKeyMissing(result.error()) ||
                                                            HistoryCrypto::isKeyringSlow(result.error()));
                        setNotKept(result ? std::nullopt : std::optional<QString>(result.error().message), forKeyring);
                    });
}

void SessionRecoveryFile::tryAgain() {
    // Comes first, or the read below could be answered by the remembered refusal and not by the
    // keyring.
    SecretCache::instance().forgetDeclined();
    if (m_unread == Unread::waitingForKey && !m_reading)
        read(SealedDocument::Access::write);
}

void SessionRecoveryFile::remove() {
    // Dropped before the checks below, so a held session is not written after its removal was
    // asked for.
    m_held = nullptr;
    if (!isWriter() || m_unread != Unread::none)
        return; // a copy not read yet is not this session's to remove
    m_writer.submit(
        [path = filePath()]() -> Result<void> {
            // A file already gone counts as removed, so the backup is still tried; a real failure
            // stops here and leaves the backup.
            if (Result<void> removed = removeFile(path); !removed)
                return removed;
            return removeFile(SealedFile::backupPath(path));
        },
        [this](const Result<void>& result) { finished(result); });
}

void SessionRecoveryFile::setNotKept(const std::optional<QString>& notKept, bool forKeyring) {
    const bool keyringChanged = std::exchange(m_waitsForKeyring, notKept && forKeyring) != m_waitsForKeyring;
    // The exchange stands before the ||, where it runs in any case; after it, a changed flag would
    // skip storing the text.
    if (std::exchange(m_notKept, notKept) != notKept || keyringChanged)
        Q_EMIT notKeptChanged();
}

void SessionRecoveryFile::finished(const Result<void>& result) {
    if (!result)
        qCWarning(lcRecovery) << QFileInfo(filePath()).fileName() << "was not written:" << result.error().detail;
    Q_EMIT written(result ? std::nullopt : std::optional<QString>(result.error().message));
}

} // namespace vantrel
