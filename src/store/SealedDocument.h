// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "core/WriterLock.h"
#include "store/OrderedWriter.h"
#include "store/SealedFileStore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <future>
#include <optional>

namespace vantrel {

/**
 * The life of one sealed file a store keeps its items in (the history, the smart edits): opening it in the
 * background, saving after each change in order, and pausing saving while the file cannot be read, so
 * nothing is written over data that may still be recovered. The store keeps its items and their
 * operations; the document writes what the store hands it and hands back what it opened.
 *
 * One writer: open() takes the file's WriterLock, held for the document's life, so no two processes (two
 *   windows, or a window and a reader) write the file or remove each other's temporary files. A document that
 *   cannot take it opens the file all the same but is read-only (readOnlyNotice()): saving is paused, it writes
 *   and removes nothing, and retryOpening() or the next save try the lock again. open(Access::read) is a
 *   reader's: it never takes the lock and never writes.
 *
 * Opening:
 * - open() removes the temporaries a killed save left beside the file, under the lock only, then reads the
 *   file off the GUI thread, started from the event loop so a window being built comes first. Until it has opened,
 *   isOpening() holds and saves wait, to be written with the opened items.
 * - When the file is missing but its ".bak" copy is there, the copy is opened instead and recoveryNotice()
 *   says so; the next save writes the file beside the copy, never over it.
 * - Anything but a regular file in the file's place is unreadable; it is found without waiting on it.
 * - A key store slow to answer (SealedFileStore::transient) leaves the document waiting for its key
 *   (isWaitingForKey(), not a failure): saves wait, and the key store is asked again at tryAgain() only, so a
 *   keyring whose unlock prompt was cancelled or ignored does not prompt again by itself.
 * - A file that cannot be read pauses saving (loadFailure()); changes then live in memory only until
 *   retryOpening() or the next save opens it after all: the opened items join the changes and are saved.
 *
 * Saving: save() takes the store's snapshot at once and writes it on the document's OrderedWriter, so the
 * newest always lands last. A failed write is saveFailure() until a later write succeeds. Every save ends
 * in saveFinished(), with the failure when there was one (while the file cannot be opened, openingFailure()).
 *
 * Logs the file's name and failure details, never its content. GUI thread only.
 */
class SealedDocument : public QObject {
    Q_OBJECT

public:
    /// Seals and writes a plaintext given as the parts it joins.
    using WriteParts = std::function<Result<void>(const QList<QByteArrayView>& parts)>;
    /// Makes the plaintext of one save on the writer's thread, from what the store handed over, and writes it
    /// with `write`: parts the store keeps need not be joined first.
    using Plaintext = std::function<Result<void>(const WriteParts& write)>;

    /// What the store does for its document; called on the GUI thread.
    template <class Value>
    struct Owner {
        /// Takes in the opened value, joining the changes made while it opened or while saving was paused.
        std::function<void(Value)> adopt;
        /// What a save asked for now is to write.
        std::function<Plaintext()> snapshot;
    };

    /// What the document tells the window, in the store's words.
    struct Notices {
        QString recovered;     ///< once the backup copy was opened in the file's place
        QString heldElsewhere; ///< while another process holds the lock: "The history is open in another …"
    };

    /// Whether the document may write: a store's, or a reader's that never does.
    enum class Access { write, read };

    template <class Value>
    SealedDocument(SealedFileStore<Value> file, Owner<Value> owner, Notices notices, QObject* parent = nullptr);

    const QString& filePath() const { return m_path; }

    /// Starts opening the file; false when neither it nor its backup is there, and the store starts empty.
    bool open(Access access = Access::write);
    bool isOpening() const { return m_opening; }
    /// The last try found the key store too slow to answer: saves wait until tryAgain() opens the file.
    bool isWaitingForKey() const { return m_waitingForKey; }
    /// Why the file could not be opened; while set, saving is paused.
    const std::optional<QString>& loadFailure() const { return m_loadFailure; }
    /// loadFailure(), which may be a bare clause ("the file is empty"), as a sentence naming the file and its
    /// folder, for a text that goes on after it; none while the file opened.
    std::optional<QString> openingFailure() const;
    /// Why this document does not write (another process holds the lock); while set, saving is paused.
    const std::optional<QString>& readOnlyNotice() const { return m_readOnlyNotice; }
    /// Opens the file again when saving is paused and no opening runs; a read-only document first tries the
    /// lock, and stays as it is while another process holds it.
    void retryOpening();
    /// The clinician asks for the keyring again: forgets what it declined, then opens the file again when
    /// it waits for its key or saving is paused.
    void tryAgain();
    /// Whether the file that pauses saving was read whole but cannot be opened (damaged, empty, sealed under a key
    /// not at hand), so setAside() is the step that helps; false for a read-only document.
    bool canSetAside() const;
    /**
     * Moves the file that cannot be opened, and its backup, aside (SealedFile::setAside: kept untouched under a
     * free name ending in ".unreadable") and opens again, so saving goes on in a file of its own; the changes
     * made meanwhile are then saved. Fails, leaving both as they were, when canSetAside() does not hold, an
     * opening runs, or the file cannot be moved.
     */
    Result<void> setAside();
    /**
     * The clinician's Set Aside over every document of the window: sets aside each one that canSetAside(), then
     * saves again each one whose last save failed (a key may now be made for it). The first failure's text, if
     * any; the others are still tried.
     */
    static std::optional<QString> setAsideUnopenable(const QList<SealedDocument*>& documents);
    /// Set when the backup copy was opened because the file was missing.
    const std::optional<QString>& recoveryNotice() const { return m_recoveryNotice; }

    /// Writes the store's snapshot; waits while opening, tries opening again while paused.
    void save();
    /// Whether a write asked for has not reported back yet.
    bool isSaving() const { return m_savesFinished != m_savesAsked; }
    /// Why the last write did not reach the disk; none once a write succeeds.
    const std::optional<QString>& saveFailure() const { return m_saveFailure; }
    /// Changes in memory only that no running save brings to disk: saving is paused, waits for the key, or
    /// the last write failed.
    bool holdsUnsavedChanges() const;
    /// Whether every save asked for so far is on disk: none is running, waiting, paused or failed.
    bool isWrittenOut() const { return !m_unsaved; }
    /// Blocks until the file is open (one last try while paused) and every write asked for has run, and reports
    /// them (saveFinished()) before it returns: the end of the application.
    void finishSaving();

Q_SIGNALS:
    void openingChanged();
    void waitingForKeyChanged();
    void loadFailureChanged();
    void readOnlyNoticeChanged();
    void recoveryNoticeChanged();
    void saveFailureChanged();
    /// holdsUnsavedChanges() may have changed.
    void unsavedChangesChanged();
    /// A save ended: written, or why not (also when saving is paused and nothing was written).
    void saveFinished(const std::optional<QString>& failure);

private:
    enum class Read { absent, loaded, failed, notYet };
    struct Opened {
        Read read = Read::absent;
        QString failure;
        std::function<void()> adopt; ///< hands the opened value to the store
        bool unopenable = false;     ///< failed for the file's content: setting it aside helps
    };
    using Reader = std::function<Opened(const QString& path)>;

    SealedDocument(QString path, Reader read, WriteParts write, std::function<Plaintext()> snapshot, Notices notices,
                   QObject* parent);

    /// Takes the lock and removes what a killed save left; false, with readOnlyNotice() set, when it cannot.
    bool becomeWriter();
    bool savingPaused() const { return m_loadFailure || m_readOnlyNotice; }
    void startReading();
    void readFinished(const Opened& opened);
    void writeFinished(quint64 save, const Result<void>& written);
    void setUnsaved(bool unsaved);
    template <class T>
    void set(T& field, T value, void (SealedDocument::*signal)());

    const QString m_path;
    const Reader m_read;
    const WriteParts m_write;
    const std::function<Plaintext()> m_snapshot;
    const Notices m_notices;
    WriterLock m_lock;
    Access m_access = Access::write;
    bool m_opening = false;
    bool m_readPending = false;   // opening, but the read has not started yet
    bool m_readingBackup = false; // the file being read is the backup copy
    bool m_waitingForKey = false;
    bool m_unopenable = false;            // the load failure is the file's content
    bool m_saveAfterOpening = false;      // a save waits for the opening to end
    bool m_finishing = false;             // inside finishSaving(): no more tries
    bool m_unsaved = false;               // a change has not reached the disk yet
    quint64 m_attempts = 0;               // reads started; a late result of an older one is dropped
    std::shared_future<Opened> m_attempt; // the read running; finishSaving() may take its result
    std::optional<QString> m_loadFailure;
    std::optional<QString> m_readOnlyNotice;
    std::optional<QString> m_recoveryNotice;
    std::optional<QString> m_saveFailure;
    quint64 m_savesAsked = 0;
    quint64 m_savesFinished = 0;
    OrderedWriter m_writer{this}; // last: it finishes its writes before the rest goes
};

template <class Value>
SealedDocument::SealedDocument(SealedFileStore<Value> file, Owner<Value> owner, Notices notices, QObject* parent)
    : SealedDocument(
          file.fileUrl,
          [file, adopt = std::move(owner.adopt)](const QString& path) -> Opened {
              SealedFileStore<Value> source = file;
              source.fileUrl = path;
              typename SealedFileStore<Value>::ReadOutcome outcome = source.read();
              using Status = typename SealedFileStore<Value>::ReadOutcome::Status;
              switch (outcome.status) {
              case Status::loaded:
                  return {Read::loaded, {}, [adopt, value = std::move(outcome.value)] { adopt(value); }};
              case Status::failed:
              case Status::keyMissing:
                  return {Read::failed, outcome.failure, {}, outcome.unopenable};
              case Status::notYet:
                  return {Read::notYet, outcome.failure, {}};
              case Status::absent:
                  break;
              }
              return {};
          },
          [file](const QList<QByteArrayView>& parts) { return file.writeEncoded(parts); }, std::move(owner.snapshot),
          std::move(notices), parent) {}

} // namespace vantrel
