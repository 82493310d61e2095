// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SealedDocument.h"

#include "core/Async.h"
#include "core/Log.h"
#include "core/SaveTemporaries.h"
#include "store/SealedFile.h"
#include "store/SecretCache.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>

#include <utility>

VANTREL_LOG_CATEGORY(lcSealedDocument, "SealedDocument")

namespace vantrel {

SealedDocument::SealedDocument(QString path, Reader read, WriteParts write, std::function<Plaintext()> snapshot,
                               Notices notices, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_read(std::move(read)), m_write(std::move(write)),
      m_snapshot(std::move(snapshot)), m_notices(std::move(notices)) {}

template <class T>
void SealedDocument::set(T& field, T value, void (SealedDocument::*signal)()) {
    if (field == value)
        return;
    const bool holding = holdsUnsavedChanges();
    field = std::move(value);
    Q_EMIT(this->*signal)();
    if (holding != holdsUnsavedChanges())
        Q_EMIT unsavedChangesChanged();
}

namespace {

QString lockRefusedText(const QFileInfo& lockFile, const QString& reason) {
    return SealedDocument::tr("Saving here is paused: %1 in the folder %2 could not be opened (%3). Check that the "
                              "folder is yours and writable, then choose Retry.")
        .arg(lockFile.fileName(), lockFile.absolutePath(), reason);
}

} // namespace

bool SealedDocument::becomeWriter() {
    const QString fileName = QFileInfo(m_path).fileName();
    const std::optional<WriterLock::Refusal> refused = m_lock.tryTake(m_path);
    if (refused) {
        if (!m_readOnlyNotice)
            qCInfo(lcSealedDocument) << fileName
                                     << (refused->heldElsewhere ? "is saved by another process; opened read-only:"
                                                                : "has a writer lock that could not be opened; "
                                                                  "opened read-only:")
                                     << refused->reason;
        set(m_readOnlyNotice,
            std::optional<QString>(refused->heldElsewhere
                                       ? m_notices.heldElsewhere
                                       : lockRefusedText(QFileInfo(WriterLock::lockPath(m_path)), refused->reason)),
            &SealedDocument::readOnlyNoticeChanged);
        return false;
    }
    // Under the lock and before this document's first save, no save can own one of them: the process that
    // made it has ended.
    if (const int removed = removeStaleSaveTemporaries(m_path))
        qCInfo(lcSealedDocument) << "removed" << removed << "temporary files of an interrupted save of" << fileName;
    set(m_readOnlyNotice, std::optional<QString>(), &SealedDocument::readOnlyNoticeChanged);
    return true;
}

bool SealedDocument::open(Access access) {
    m_access = access;
    if (access == Access::read)
        set(m_readOnlyNotice, std::optional<QString>(tr("Opened to read only.")),
            &SealedDocument::readOnlyNoticeChanged);
    else
        becomeWriter();
    if (!QFileInfo::exists(m_path) && !QFileInfo::exists(SealedFile::backupPath(m_path)))
        return false;
    set(m_opening, true, &SealedDocument::openingChanged);
    m_readPending = true;
    // From the event loop, so the window being built at start-up comes first.
    QMetaObject::invokeMethod(this, &SealedDocument::startReading, Qt::QueuedConnection);
    return true;
}

std::optional<QString> SealedDocument::openingFailure() const {
    if (!m_loadFailure)
        return std::nullopt;
    const QFileInfo file(m_path);
    QString reason = *m_loadFailure;
    if (!reason.endsWith(u'.'))
        reason += u'.';
    return tr("%1 in the folder %2 could not be opened: %3").arg(file.fileName(), file.absolutePath(), reason);
}

void SealedDocument::retryOpening() {
    if ((!savingPaused() && !m_waitingForKey) || m_opening)
        return;
    if (m_readOnlyNotice && (m_access == Access::read || !becomeWriter())) {
        // Nothing to open again while another process writes the file; a save that asked ends unwritten, from
        // the event loop as when it waits for an opening.
        if (std::exchange(m_saveAfterOpening, false))
            QMetaObject::invokeMethod(
                this, [this] { Q_EMIT saveFinished(m_readOnlyNotice); }, Qt::QueuedConnection);
        return;
    }
    set(m_opening, true, &SealedDocument::openingChanged);
    m_readPending = true;
    startReading();
}

bool SealedDocument::canSetAside() const {
    return m_loadFailure && m_unopenable && !m_readOnlyNotice && m_access == Access::write;
}

Result<void> SealedDocument::setAside() {
    if (!canSetAside() || m_opening) // an opening under way may find the file readable after all
        return Error::failure(tr("Nothing is set aside: %1 can be opened, or another window saves it.")
                                  .arg(QFileInfo(m_path).fileName()));
    // The backup was sealed under the same key: left in place, it would be opened, and fail, in the file's stead.
    for (const QString& path : {m_path, SealedFile::backupPath(m_path)}) {
        if (!QFileInfo::exists(path))
            continue;
        const Result<QString> moved = SealedFile::setAside(path);
        if (!moved) {
            qCWarning(lcSealedDocument) << QFileInfo(path).fileName()
                                        << "could not be set aside:" << moved.error().detail;
            return Error::failure(
                tr("%1 in the folder %2 could not be set aside: %3. Move it out of that folder, then "
                   "choose Retry.")
                    .arg(QFileInfo(path).fileName(), QFileInfo(path).absolutePath(), moved.error().message),
                moved.error().detail);
        }
        qCInfo(lcSealedDocument) << QFileInfo(path).fileName() << "set aside as" << QFileInfo(moved.value()).fileName();
    }
    m_saveAfterOpening = m_saveAfterOpening || m_unsaved;
    retryOpening();
    return {};
}

std::optional<QString> SealedDocument::setAsideUnopenable(const QList<SealedDocument*>& documents) {
    std::optional<QString> failure;
    for (SealedDocument* document : documents)
        if (document->canSetAside())
            if (const Result<void> moved = document->setAside(); !moved && !failure)
                failure = moved.error().message;
    for (SealedDocument* document : documents)
        if (document->saveFailure() && !document->loadFailure())
            document->save();
    return failure;
}

void SealedDocument::tryAgain() {
    SecretCache::instance().forgetDeclined();
    retryOpening();
}

void SealedDocument::startReading() {
    if (!std::exchange(m_readPending, false))
        return;
    // Without its file, the backup is the last readable copy: it is read instead, and the next save writes
    // the file beside it rather than over it.
    m_readingBackup = !QFileInfo::exists(m_path);
    const QString path = m_readingBackup ? SealedFile::backupPath(m_path) : m_path;
    // The promise lets finishSaving() take the result when the application ends before it is delivered.
    auto attempt = std::make_shared<std::promise<Opened>>();
    m_attempt = attempt->get_future().share();
    const quint64 id = ++m_attempts;
    runInBackground<Opened>(
        this, CancelToken(),
        [read = m_read, path, attempt](const CancelToken&) {
            Opened opened = read(path);
            attempt->set_value(opened);
            return opened;
        },
        [this, id](const Opened& opened) {
            if (id == m_attempts && m_attempt.valid()) // else finishSaving() has taken it in already
                readFinished(opened);
        });
}

void SealedDocument::readFinished(const Opened& opened) {
    m_attempt = {};
    const QString fileName = QFileInfo(m_path).fileName();
    if (opened.read == Read::notYet && !m_finishing) {
        qCInfo(lcSealedDocument) << "the key of" << fileName << "is not there yet; waiting for Try Again";
        set(m_waitingForKey, true, &SealedDocument::waitingForKeyChanged);
        set(m_opening, false, &SealedDocument::openingChanged);
        return; // saves asked meanwhile stay asked, for the opening after Try Again
    }
    switch (opened.read) {
    case Read::loaded:
        opened.adopt();
        set(m_loadFailure, std::optional<QString>(), &SealedDocument::loadFailureChanged);
        if (m_readingBackup) {
            qCWarning(lcSealedDocument) << fileName << "was missing; opened its backup copy";
            set(m_recoveryNotice, std::optional<QString>(m_notices.recovered), &SealedDocument::recoveryNoticeChanged);
        }
        break;
    case Read::failed:
    case Read::notYet: // the application ends: no time to wait any longer
        qCWarning(lcSealedDocument) << fileName << "could not be opened; saving is paused";
        m_unopenable = opened.unopenable;
        set(m_loadFailure, std::optional<QString>(opened.failure), &SealedDocument::loadFailureChanged);
        break;
    case Read::absent: // gone since: nothing left to keep from being written over
        set(m_loadFailure, std::optional<QString>(), &SealedDocument::loadFailureChanged);
        break;
    }
    set(m_waitingForKey, false, &SealedDocument::waitingForKeyChanged);
    set(m_opening, false, &SealedDocument::openingChanged);
    const bool asked = std::exchange(m_saveAfterOpening, false);
    if (savingPaused()) {
        if (asked)
            Q_EMIT saveFinished(m_loadFailure ? openingFailure() : m_readOnlyNotice);
    } else if (asked || m_unsaved) { // changes made while saving was paused go with the opened items
        save();
    }
}

void SealedDocument::save() {
    setUnsaved(true);
    if (m_opening || m_waitingForKey) {
        m_saveAfterOpening = true; // written with the opened items, never over them
        return;
    }
    if (savingPaused()) {
        m_saveAfterOpening = true; // the file may be readable, or free, by now
        retryOpening();
        return;
    }
    const quint64 save = ++m_savesAsked;
    m_writer.submit([write = m_write, plaintext = m_snapshot()] { return plaintext(write); },
                    [this, save](const Result<void>& written) { writeFinished(save, written); });
}

void SealedDocument::writeFinished(quint64 save, const Result<void>& written) {
    m_savesFinished = save; // the saves in between were replaced by this one
    if (!written)
        qCWarning(lcSealedDocument) << QFileInfo(m_path).fileName() << "was not saved:" << written.error().detail;
    set(m_saveFailure, written ? std::nullopt : std::optional<QString>(written.error().message),
        &SealedDocument::saveFailureChanged);
    if (written && !isSaving())
        setUnsaved(false);
    Q_EMIT saveFinished(m_saveFailure);
}

bool SealedDocument::holdsUnsavedChanges() const {
    return m_unsaved && (savingPaused() || m_waitingForKey || m_saveFailure);
}

void SealedDocument::setUnsaved(bool unsaved) {
    const bool holding = holdsUnsavedChanges();
    m_unsaved = unsaved;
    if (holding != holdsUnsavedChanges())
        Q_EMIT unsavedChangesChanged();
}

void SealedDocument::finishSaving() {
    m_finishing = true;
    if (m_unsaved)
        retryOpening(); // a last try for changes that saving paused for
    if (m_opening) {
        startReading();                        // when no event loop ran since open()
        const Opened opened = m_attempt.get(); // a copy: readFinished() lets go of the attempt
        readFinished(opened);                  // and saves what waited for the opening
    }
    m_writer.waitUntilIdle();
    // The writes' reports are posted to this document: taken in now, so whoever reads the store at the end (the
    // session's saved state, the crash copy) knows what reached the disk. No event loop runs for it.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_finishing = false;
}

} // namespace vantrel
