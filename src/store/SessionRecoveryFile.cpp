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
    return {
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
    runInBackground<SealedFileStore<RecoveredSession>::ReadOutcome>(
        this, CancelToken(), [store = m_store](const CancelToken&) { return store.read(); },
        [this, access](const SealedFileStore<RecoveredSession>::ReadOutcome& outcome) {
            readFinished(access, outcome);
        });
}

void SessionRecoveryFile::readFinished(SealedDocument::Access access,
                                       const SealedFileStore<RecoveredSession>::ReadOutcome& outcome) {
    using Status = SealedFileStore<RecoveredSession>::ReadOutcome::Status;
    switch (outcome.status) {
    case Status::loaded:
        qCInfo(lcRecovery) << "found the recovery copy of a session that was not closed";
        Q_EMIT opened(outcome.value);
        return;
    case Status::notYet:
        qCInfo(lcRecovery) << "the key of the recovery copy is not there yet; asking again";
        read(access);
        return;
    case Status::failed:
        qCWarning(lcRecovery) << "the recovery copy could not be opened:" << outcome.failure;
        // Kept for whoever can open it, out of the way of the copies this process writes.
        if (access == SealedDocument::Access::write) {
            (void)removeFile(unreadablePath());
            QFile::rename(filePath(), unreadablePath());
        }
        break;
    case Status::absent:
        break;
    }
    Q_EMIT opened(std::nullopt);
}

void SessionRecoveryFile::write(const RecoveredSession& session) {
    if (!isWriter())
        return;
    m_writer.submit([store = m_store, session] { return store.write(session); },
                    [this](const Result<void>& result) { finished(result); });
}

void SessionRecoveryFile::remove() {
    if (!isWriter())
        return;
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
