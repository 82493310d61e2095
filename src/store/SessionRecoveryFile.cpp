// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SessionRecoveryFile.h"

#include "core/Async.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/SaveTemporaries.h"
#include "store/SealedFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <unistd.h>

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
            return json::decode<RecoveredSession>(
                [&] { return RecoveredSession::fromJson(document.isObject() ? document.object() : QJsonValue()); });
        },
        &HistoryCrypto::isKeyringSlow,
    };
    store.keyMissing = &HistoryCrypto::isKeyMissing;
    return store;
}

/// The most copies kept set aside: each start that finds a damaged one adds one.
constexpr int maxSetAside = 100;

/// Moves `path` to the first of "<path>.unreadable", "<path>.unreadable.2", … that is free; never over another.
Result<void> moveAside(const QString& path) {
    const QByteArray from = QFile::encodeName(path);
    int code = EEXIST;
    for (int n = 1; n <= maxSetAside && code == EEXIST; ++n) {
        const QByteArray to = QFile::encodeName(path + QStringLiteral(".unreadable") +
                                                (n > 1 ? QStringLiteral(".%1").arg(n) : QString()));
        // A link fails on a name taken, where a rename would replace what has it.
        if (::link(from.constData(), to.constData()) != 0) {
            code = errno;
            continue;
        }
        if (::unlink(from.constData()) == 0)
            return {};
        code = errno;
        ::unlink(to.constData()); // the link just made: the copy stays where it was, alone
    }
    const QString reason =
        code == EEXIST ? QStringLiteral("%1 copies are set aside already").arg(maxSetAside) : qt_error_string(code);
    return Error::failure(reason, reason);
}

// Removes `path`; a file already gone is no failure.
Result<void> removeFile(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return {};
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
    if (const std::optional<WriterLock::Refusal> refused = m_lock.tryTake(filePath())) {
        qCInfo(lcRecovery) << "another process keeps the recovery copy; this one keeps none:" << refused->reason;
        postTo(this, [this] { Q_EMIT opened(std::nullopt); });
        return;
    }
    if (const int removed = removeStaleSaveTemporaries(filePath()))
        qCInfo(lcRecovery) << "removed" << removed << "temporary files of an interrupted recovery write";
    read(access);
}

void SessionRecoveryFile::read(SealedDocument::Access access) {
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
    if (outcome.status == Status::notYet) {
        qCInfo(lcRecovery) << "the key of the recovery copy is not there yet; asking again";
        return read(access);
    }
    m_reading = false;
    const bool again = std::exchange(m_unread, Unread::none) == Unread::waitingForKey;
    std::optional<RecoveredSession> found;
    switch (outcome.status) {
    case Status::loaded:
        qCInfo(lcRecovery) << "found the recovery copy of a session that was not closed";
        found = outcome.value;
        break;
    case Status::keyMissing:
        if (access == SealedDocument::Access::write) {
            // Whole for all that is known: it waits where it is for the key, and nothing goes over it meanwhile.
            m_unread = Unread::waitingForKey;
            if (again)
                return;
            qCWarning(lcRecovery) << "the recovery copy waits for its key:" << outcome.failure;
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
    case Status::notYet:
    case Status::absent:
        break;
    }
    if (!again || found)
        Q_EMIT opened(found);
    if (m_unread == Unread::none && m_held)
        write(std::exchange(m_held, nullptr));
}

void SessionRecoveryFile::setAside() {
    // Kept for whoever can open it, out of the way of the copies this process writes.
    const Result<void> moved = moveAside(filePath());
    if (moved)
        return;
    qCWarning(lcRecovery) << "the unreadable recovery copy could not be moved aside; nothing is written over it:"
                          << moved.error().detail;
    m_unread = Unread::stuck;
    m_held = nullptr;
    Q_EMIT keptUnread(tr("No recovery copy of this session is kept: the one left when Vantrel last stopped could "
                         "not be opened, nor moved aside (%1), and nothing is written over it. Check that the folder "
                         "of your saved notes is yours and writable, then quit and open Vantrel again.")
                          .arg(moved.error().message));
}

void SessionRecoveryFile::write(Session session) {
    if (!isWriter() || m_unread == Unread::stuck)
        return;
    if (m_unread == Unread::waitingForKey) {
        m_held = std::move(session);
        if (!m_reading)
            read(SealedDocument::Access::write);
        return;
    }
    m_writer.submit([store = m_store, session = std::move(session)] { return store.write(session()); },
                    [this](const Result<void>& result) { finished(result); });
}

void SessionRecoveryFile::remove() {
    m_held = nullptr;
    if (!isWriter() || m_unread != Unread::none)
        return; // a copy not read yet is not this session's to remove
    m_writer.submit(
        [path = filePath()]() -> Result<void> {
            if (Result<void> removed = removeFile(path); !removed)
                return removed;
            return removeFile(SealedFile::backupPath(path));
        },
        [this](const Result<void>& result) { finished(result); });
}

void SessionRecoveryFile::finished(const Result<void>& result) {
    if (!result)
        qCWarning(lcRecovery) << QFileInfo(filePath()).fileName() << "was not written:" << result.error().detail;
    Q_EMIT written(result ? std::nullopt : std::optional<QString>(result.error().message));
}

} // namespace vantrel
