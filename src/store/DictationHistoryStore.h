// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Clock.h"
#include "records/DictationHistoryItem.h"
#include "records/HistorySnapshotTarget.h"
#include "store/HistoryCrypto.h"
#include "store/SealedDocument.h"
#include "store/SealedFile.h"
#include "store/SealedStore.h"
#include "store/StoredSession.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vantrel {

class Settings;

/// One change of the history's list, so a list model can follow it row by row.
struct HistoryEdit {
    enum class Kind {
        insertedAtFront,
        movedToFront, ///< the item at `row` went to the front with new content (`row` may be 0)
        removed,      ///< the item at `row` went
        reset,        ///< the whole list is new
    };
    Kind kind = Kind::reset;
    qsizetype row = 0; ///< in the list as it was before the change
};

/**
 * The dictation history: every kept session, most recently stored first, sealed in "dictationHistory.enc"
 * in the application-support folder. Loads once; every change rewrites and reseals the whole file on the
 * store's OrderedWriter, so the window never waits for the keyring or the disk and the newest items always
 * land last. Each session is kept once, in its form in the file (StoredSession): a save seals those forms as
 * they are, and what a view shows is decoded from them (item()), session by session. A change touches the
 * list in place and says which row it changed (itemsEdited): for a save the GUI thread encodes only the
 * changed session and compares no other session's form. Its list work still grows with the history, by a
 * handle per session and never their bytes: finding and moving the row, and copying the list once after
 * each save, whose snapshot shares the list until the next change copies it for the GUI thread's own use.
 * The file's life (opening in the background, from its ".bak" copy when it is missing, pausing saving while
 * it cannot be read, ordered writes) is the store's SealedDocument; see there. Until the file has opened,
 * isLoading() holds and sessions stored meanwhile are kept in front of the opened ones. While saving is
 * paused (loadFailure()), the items change in memory only; retryOpening() and every later save try to open
 * the file again, and once it opens its items join the ones stored meanwhile. finishSaving() at the end of
 * the application waits for the opening too, so those sessions reach the disk even when no event loop runs
 * again. A failed write is reported through saveFailure(); the next change tries again.
 *
 * A history kept unencrypted in the settings ("dictationHistory.v1") moves into the sealed file once, when
 * no sealed file exists; the plain value is removed only after the sealed file is written. A plain value
 * that does not decode is kept (and copied aside by Settings, which reports it).
 *
 * GUI thread only; neither load() nor a save waits for the keyring or the disk.
 */
class DictationHistoryStore : public SealedStore, public HistorySnapshotTarget {
    Q_OBJECT

public:
    /// The application's history, made and loaded on first use.
    static DictationHistoryStore& shared();

    /// A history that has not loaded yet; call load() once. A save that would make the file larger than
    /// `maxFileBytes` is refused (saveFailure()) and writes nothing.
    DictationHistoryStore(HistoryCrypto crypto, Settings& settings, const Clock& clock = Clock::system(),
                          qint64 maxFileBytes = SealedFile::maxBytes, QObject* parent = nullptr);

    qsizetype size() const { return m_sessions.size(); }
    /// The session at `row` without its transcript and versions: read without decoding it.
    const DictationHistoryItem& header(qsizetype row) const { return m_sessions.at(row).header(); }
    /// The session at `row` as the history keeps it: its header, and its form to decode when it is opened.
    const StoredSession& session(qsizetype row) const { return m_sessions.at(row); }
    /// The whole session at `row`, decoded; fails when its form does not decode (StoredSession::item()).
    Result<DictationHistoryItem> item(qsizetype row) const { return m_sessions.at(row).item(); }
    /// header() of every session.
    QList<DictationHistoryItem> headers() const;
    /// Opens the file in the background (isLoading() until it has), or moves the unencrypted history. A
    /// reader's (Access::read) never writes, takes no lock and moves nothing.
    void load(SealedDocument::Access access = SealedDocument::Access::write);
    /// Queues a write of the items; while saving is paused, tries to open the file first.
    void save() { m_document.save(); }

    /// Stores `item` at the front with both dates set to now.
    DictationHistoryItem insert(DictationHistoryItem item);
    /// Replaces the item with the same id (keeping its `createdAt`) at the front, or inserts.
    DictationHistoryItem upsert(const DictationHistoryItem& item) override;
    bool isWritten() const override { return m_document.isWrittenOut(); }
    void onWritten(QObject* context, std::function<void()> written) override;
    /// Removes every item with `id`, then saves (also when nothing matched).
    void remove(const QUuid& id);
    /// How many items carry `patientKey`; items without a key never count.
    int countForPatient(const QString& patientKey) const { return m_visitsByPatient.value(patientKey); }

    QString filePath() const;

    /// How the history reads and writes its file; the writer's thread may use it.
    static SealedFileStore<QList<StoredSession>> sealedStore(const HistoryCrypto& crypto, const QString& path,
                                                             qint64 maxFileBytes = SealedFile::maxBytes);

Q_SIGNALS:
    /// Right after each change of the list, before itemsChanged().
    void itemsEdited(const vantrel::HistoryEdit& edit);
    void itemsChanged();

private:
    using Sessions = QList<StoredSession>;

    void migrateLegacyHistory();
    /// Takes in the opened sessions, keeping those stored meanwhile in front.
    void adopt(Sessions opened);
    void saved(const std::optional<QString>& failure);
    void setSessions(Sessions sessions);
    /// Tells the observers about a change already made to m_sessions.
    void edited(const HistoryEdit& edit);
    void countVisit(const DictationHistoryItem& item, int by);

    HistoryCrypto m_crypto;
    Settings& m_settings;
    const Clock& m_clock;
    Sessions m_sessions;
    QHash<QString, int> m_visitsByPatient; // items by patient key
    bool m_legacyMoving = false;           // the unencrypted history goes once a save has written its items
    SealedDocument m_document;             // last: it finishes its writes before the rest goes
};

} // namespace vantrel
