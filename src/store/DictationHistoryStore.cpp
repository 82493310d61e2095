// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/DictationHistoryStore.h"

#include "core/Json.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "store/HistoryPlaintext.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <utility>

// Holds the session list in memory and ties it to its sealed file, its patient counts and its
// listeners. The document hands opened sessions to adopt() and asks for a snapshot to write; when
// its open() returns false, a writer turns to the legacy list in the settings. An edit updates the
// list and the counts, then announces the row, then queues a save. Write results come back through
// saved(), which finishes a legacy move before passing them on.
VANTREL_LOG_CATEGORY(lcHistory, "DictationHistoryStore")

namespace vantrel {

namespace {

using ItemList = QList<DictationHistoryItem>;

Result<ItemList> decodeDocument(const QJsonDocument& document) {
    if (!document.isArray())
        return Error::failure(QStringLiteral("The stored data could not be read."),
                              QStringLiteral("history: not a JSON array"));
    return json::decode<ItemList>(
        [&] { return json::readArray<DictationHistoryItem>(document.array(), &DictationHistoryItem::fromJson); });
}

using Sessions = QList<StoredSession>;

// The comparison is strict and the sort stable, so sessions with equal `updatedAt` keep their
// order; in adopt() that leaves the ones from memory ahead of the file's.
void sortLatestFirst(Sessions& sessions) {
    std::stable_sort(sessions.begin(), sessions.end(), [](const StoredSession& a, const StoredSession& b) {
        return a.header().updatedAt > b.header().updatedAt;
    });
}

} // namespace

SealedFileStore<Sessions> DictationHistoryStore::sealedStore(const HistoryCrypto& crypto, const QString& path,
                                                             qint64 maxFileBytes) {
    // Copies of the crypto, so the writer's thread shares nothing with the GUI thread.
    SealedFileStore<Sessions> store{
        path,
        [crypto](const QList<QByteArrayView>& parts, const ByteSink& out) { return crypto.seal(parts, out); },
        [crypto](QByteArray sealed) { return crypto.open(std::move(sealed)); },
        [](const Sessions& sessions) -> Result<QByteArray> {
            const QList<QByteArrayView> parts = HistoryPlaintext::parts(sessions);
            // Summed first, so the buffer is allocated once instead of being copied as it grows.
            qsizetype size = 0;
            for (const QByteArrayView part : parts)
                size += part.size();
            QByteArray plaintext;
            plaintext.reserve(size);
            for (const QByteArrayView part : parts)
                plaintext.append(part);
            return plaintext;
        },
        [](QByteArray plaintext) {
            Result<Sessions> sessions = HistoryPlaintext::sessions(std::move(plaintext));
            if (sessions)
                sortLatestFirst(sessions.value()); // off the GUI thread, with the decoding
            return sessions;
        },
        &HistoryCrypto::isKeyringSlow,
    };
    store.keyMissing = &HistoryCrypto::isKeyMissing; // a locked keyring is unlocked, not set aside
    store.makeRoom = QCoreApplication::translate("DictationHistoryStore",
                                                 "Delete sessions you no longer need from History, then choose Retry.");
    store.maxBytes = maxFileBytes;
    return store;
}

DictationHistoryStore& DictationHistoryStore::shared() {
    static DictationHistoryStore* store = [] {
        // First use must come after the QCoreApplication is made, since the connection below needs
        // its instance.
        auto* made = new DictationHistoryStore(HistoryCrypto(), Settings::shared());
        made->load();
        // Never destroyed: the last save must still reach the disk when the application ends.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, made,
                         &DictationHistoryStore::finishSaving);
        return made;
    }();
    return *store;
}

// m_document is built from m_crypto, not from the moved-from `crypto`, so m_crypto has to stay
// declared before it. `settings` and `clock` are kept by reference and must outlive the store.
DictationHistoryStore::DictationHistoryStore(HistoryCrypto crypto, Settings& settings, const Clock& clock,
                                             qint64 maxFileBytes, QObject* parent)
    : SealedStore(parent), m_crypto(std::move(crypto)), m_settings(settings), m_clock(clock),
      m_document(sealedStore(m_crypto, filePath(), maxFileBytes),
                 SealedDocument::Owner<Sessions>{
                     [this](Sessions opened) { adopt(std::move(opened)); },
                     [this] {
                         // The lambda captures its own copy of the list, so a write works on the
                         // sessions as they were while the GUI thread goes on editing m_sessions.
                         return SealedDocument::Plaintext(
                             [sessions = m_sessions](const SealedDocument::WriteParts& write) {
                                 return write(HistoryPlaintext::parts(sessions));
                             });
                     },
                 },
                 SealedDocument::Notices{
                     QStringLiteral("The history file was missing, so your saved notes were opened from its backup "
                                    "copy. They are saved again with your next change."),
                     QStringLiteral("The history is open in another Vantrel window; saving here is paused. Close "
                                    "that window, then choose Retry."),
                 }) {
    follow(m_document);
    // Goes through saved() rather than straight to this store's saveFinished, so the legacy value
    // is dealt with before listeners hear of the write.
    connect(&m_document, &SealedDocument::saveFinished, this, &DictationHistoryStore::saved);
}

QString DictationHistoryStore::filePath() const { return m_crypto.filePath(HistoryCrypto::historyFileName); }

QList<DictationHistoryItem> DictationHistoryStore::headers() const {
    ItemList headers;
    headers.reserve(m_sessions.size());
    for (const StoredSession& session : m_sessions)
        headers.append(session.header());
    return headers;
}

void DictationHistoryStore::load(SealedDocument::Access access) {
    // A reader leaves the unencrypted history where it is: moving it is a writer's work.
    if (!m_document.open(access) && access == SealedDocument::Access::write)
        migrateLegacyHistory();
}

void DictationHistoryStore::adopt(Sessions opened) {
    // Sessions stored while the file was opening (or while saving was paused) are newer than it, and win
    // over their older copy. Without any, the opened list is taken as it is: sorted already.
    if (!m_sessions.isEmpty()) {
        // With a newer A and B in memory, and an older A and C in the file, the file's A is
        // skipped and the joined list is A, B, C before sorting.
        QSet<QUuid> stored;
        for (const StoredSession& session : std::as_const(m_sessions))
            stored.insert(session.header().id);
        Sessions joined = m_sessions;
        for (const StoredSession& session : std::as_const(opened))
            if (!stored.contains(session.header().id))
                joined.append(session);
        sortLatestFirst(joined);
        opened = std::move(joined);
    }
    setSessions(std::move(opened));
}

void DictationHistoryStore::migrateLegacyHistory() {
    const QString legacyKey(SettingsKeys::dictationHistoryLegacy);
    const std::function<std::optional<ItemList>(const QJsonDocument&)> decode =
        [](const QJsonDocument& document) -> std::optional<ItemList> {
        Result<ItemList> items = decodeDocument(document);
        if (!items) {
            qCWarning(lcHistory) << "the unencrypted history could not be decoded:" << items.error().detail;
            return std::nullopt;
        }
        return std::move(items).value();
    };
    Settings::StoredList<ItemList> legacy = m_settings.readJsonList<ItemList>(legacyKey, decode, {});
    if (legacy.status != Settings::StoredList<ItemList>::Status::loaded) {
        // This path queues no write and leaves m_legacyMoving unset, so no later save removes the
        // legacy value on its account.
        setSessions({});
        return; // an unreadable value stays where it is, for a later recovery
    }
    Sessions sessions;
    for (const DictationHistoryItem& item : std::as_const(legacy.value))
        sessions.append(StoredSession(item));
    sortLatestFirst(sessions);
    setSessions(std::move(sessions));
    // Set before save(), so the result of this write is sure to find the flag.
    m_legacyMoving = true;
    save();
}

void DictationHistoryStore::saved(const std::optional<QString>& failure) {
    // The order of the test matters: a failure skips the exchange and leaves the flag set, so a
    // later successful save still removes the plain value. Once it is removed, the flag is false
    // and further saves leave the settings alone.
    if (!failure && std::exchange(m_legacyMoving, false)) {
        m_settings.remove(QString(SettingsKeys::dictationHistoryLegacy));
        qCInfo(lcHistory) << "moved the unencrypted history into the sealed file";
    }
    Q_EMIT saveFinished(failure);
}

void DictationHistoryStore::onWritten(QObject* context, std::function<void()> written) {
    // `written` runs after every finished save at which isWritten() holds, not just the first,
    // until `context` or this store is destroyed.
    connect(this, &DictationHistoryStore::saveFinished, context, [this, written = std::move(written)] {
        if (isWritten())
            written();
    });
}

// Does not look for an item with the same id; upsert() does that first. The returned copy carries
// the new dates, which the caller's own item lacks.
DictationHistoryItem DictationHistoryStore::insert(DictationHistoryItem item) {
    const QDateTime now = m_clock.now();
    item.createdAt = now;
    item.updatedAt = now;
    m_sessions.prepend(StoredSession(item));
    countVisit(item, 1);
    edited({HistoryEdit::Kind::insertedAtFront, 0});
    save();
    return item;
}

DictationHistoryItem DictationHistoryStore::upsert(const DictationHistoryItem& item) {
    const auto existing = std::find_if(m_sessions.cbegin(), m_sessions.cend(),
                                       [&](const StoredSession& stored) { return stored.header().id == item.id; });
    if (existing == m_sessions.cend())
        return insert(item);
    // Kept as a number because changing the list can invalidate `existing`; for the same reason
    // the old header is read before move().
    const qsizetype row = existing - m_sessions.cbegin();
    DictationHistoryItem stored = item;
    stored.createdAt = existing->header().createdAt;
    stored.updatedAt = m_clock.now();
    StoredSession session(stored);
    // Only an equal session already at the front skips the edit and its signals, and even then a
    // save follows. The old patient key is counted down and the new one up, since they may differ.
    // With [A, B, C] and row 2, move() gives [C, A, B], and the new C then replaces the first
    // entry.
    if (row > 0 || !(*existing == session)) {
        countVisit(existing->header(), -1);
        countVisit(stored, 1);
        m_sessions.move(row, 0);
        m_sessions.first() = std::move(session);
        edited({HistoryEdit::Kind::movedToFront, row});
    }
    save();
    return stored;
}

void DictationHistoryStore::remove(const QUuid& id) {
    // Runs from the back, so a removal does not shift the rows still to be checked. For matches at
    // rows 1 and 3, listeners hear 3 and then 1, each correct for the list just before that
    // removal.
    for (qsizetype row = m_sessions.size() - 1; row >= 0; --row)
        if (m_sessions.at(row).header().id == id) {
            // Counted before removeAt(), which ends the life of the header read here.
            countVisit(m_sessions.at(row).header(), -1);
            m_sessions.removeAt(row);
            edited({HistoryEdit::Kind::removed, row});
        }
    save();
}

void DictationHistoryStore::setSessions(Sessions sessions) {
    // An equal list sends no signals. Otherwise the counts are rebuilt from nothing, as the old
    // ones say nothing about the new list.
    if (m_sessions == sessions)
        return;
    m_sessions = std::move(sessions);
    m_visitsByPatient.clear();
    for (const StoredSession& session : std::as_const(m_sessions))
        countVisit(session.header(), 1);
    edited({HistoryEdit::Kind::reset, 0});
}

// Call it only once m_sessions and m_visitsByPatient are both up to date: directly connected
// listeners may read the store while the signals are sent.
void DictationHistoryStore::edited(const HistoryEdit& edit) {
    Q_EMIT itemsEdited(edit);
    Q_EMIT itemsChanged();
    Q_EMIT changed();
}

void DictationHistoryStore::countVisit(const DictationHistoryItem& item, int by) {
    if (!item.patientKey)
        return;
    // An unknown key starts at 0, and a count that falls back to 0 is dropped, so a patient
    // without sessions takes no entry. Each -1 must answer an earlier +1 for the same key: two
    // sessions count 2, removing one leaves 1, and removing the other erases the key.
    int& count = m_visitsByPatient[*item.patientKey];
    count += by;
    if (count == 0)
        m_visitsByPatient.remove(*item.patientKey);
}

} // namespace vantrel
