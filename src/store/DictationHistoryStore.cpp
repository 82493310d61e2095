// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/DictationHistoryStore.h"

#include "core/Json.h"
#include "core/Log.h"
#include "core/Settings.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <utility>

VANTREL_LOG_CATEGORY(lcHistory, "DictationHistoryStore")

namespace vantrel {

namespace {

using ItemList = QList<DictationHistoryItem>;

Result<ItemList> decodeDocument(const QJsonDocument& document) {
    if (!document.isArray())
        return Error::failure(QStringLiteral("The stored data could not be read."),
                              QStringLiteral("history: not a JSON array"));
    return json::decode<ItemList>([&] {
        return json::readArray<DictationHistoryItem>(document.array(), &DictationHistoryItem::fromJson);
    });
}

void sortLatestFirst(ItemList& items) {
    std::stable_sort(items.begin(), items.end(), [](const DictationHistoryItem& a, const DictationHistoryItem& b) {
        return a.updatedAt > b.updatedAt;
    });
}

} // namespace

QByteArray DictationHistoryStore::encodeItems(const ItemList& items) {
    QJsonArray array;
    for (const DictationHistoryItem& item : items)
        array.append(item.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

Result<ItemList> DictationHistoryStore::decodeItems(const QByteArray& data) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Error::failure(QStringLiteral("The stored data could not be read."),
                              QStringLiteral("history: ") + parseError.errorString());
    return decodeDocument(document);
}

DictationHistoryStore& DictationHistoryStore::shared() {
    static DictationHistoryStore* store = [] {
        auto* made = new DictationHistoryStore(HistoryCrypto(), Settings::shared());
        made->load();
        // Never destroyed: the last save must still reach the disk when the application ends.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, made,
                         &DictationHistoryStore::finishSaving);
        return made;
    }();
    return *store;
}

DictationHistoryStore::DictationHistoryStore(HistoryCrypto crypto, Settings& settings, const Clock& clock,
                                             QObject* parent)
    : ObservableObject(parent), m_crypto(std::move(crypto)), m_settings(settings), m_clock(clock),
      m_document(sealedStore(),
                 SealedDocument::Owner<ItemList>{
                     [this](ItemList opened) { adopt(std::move(opened)); },
                     [encoded = m_encoded] { return SealedDocument::Plaintext([encoded] { return encoded->plaintext(); }); },
                 },
                 QStringLiteral("The history file was missing, so your saved notes were opened from its backup copy. "
                                "They are saved again with your next change.")) {
    connect(&m_document, &SealedDocument::openingChanged, this, &DictationHistoryStore::loadingChanged);
    connect(&m_document, &SealedDocument::loadFailureChanged, this, &DictationHistoryStore::loadFailureChanged);
    connect(&m_document, &SealedDocument::saveFailureChanged, this, &DictationHistoryStore::saveFailureChanged);
    connect(&m_document, &SealedDocument::recoveryNoticeChanged, this, &DictationHistoryStore::recoveryNoticeChanged);
    connect(&m_document, &SealedDocument::waitingForKeyChanged, this, &DictationHistoryStore::waitingForKeyChanged);
    connect(&m_document, &SealedDocument::unsavedChangesChanged, this, &DictationHistoryStore::unsavedChangesChanged);
    connect(&m_document, &SealedDocument::saveFinished, this, &DictationHistoryStore::saved);
}

QString DictationHistoryStore::filePath() const { return m_crypto.filePath(HistoryCrypto::historyFileName); }

SealedFileStore<ItemList> DictationHistoryStore::sealedStore() const {
    // Copies of the crypto, so the writer's thread shares nothing with this one.
    return {
        filePath(),
        [crypto = m_crypto](const QByteArray& plaintext) { return crypto.seal(plaintext); },
        [crypto = m_crypto](const QByteArray& sealed) { return crypto.open(sealed); },
        [](const ItemList& items) -> Result<QByteArray> { return encodeItems(items); },
        [](const QByteArray& data) {
            Result<ItemList> items = decodeItems(data);
            if (items)
                sortLatestFirst(items.value()); // off the GUI thread, with the decoding
            return items;
        },
        &HistoryCrypto::isKeyringSlow,
    };
}

void DictationHistoryStore::load() {
    if (!m_document.open())
        migrateLegacyHistory();
}

void DictationHistoryStore::adopt(ItemList opened) {
    // Sessions stored while the file was opening (or while saving was paused) are newer than it, and win
    // over their older copy. Without any, the opened list is taken as it is: sorted already.
    if (!m_items.isEmpty()) {
        QSet<QUuid> stored;
        for (const DictationHistoryItem& item : std::as_const(m_items))
            stored.insert(item.id);
        ItemList joined = m_items;
        for (const DictationHistoryItem& item : std::as_const(opened))
            if (!stored.contains(item.id))
                joined.append(item);
        sortLatestFirst(joined);
        opened = std::move(joined);
    }
    setItems(std::move(opened));
    // Encodes the opened items now, so the first save has only its change to encode; without joining them
    // into a plaintext: that is as large as the file, and unused.
    m_document.prepareOnWriter([encoded = m_encoded] { encoded->encodePending(); });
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
        setItems({});
        return; // an unreadable value stays where it is, for a later recovery
    }
    sortLatestFirst(legacy.value);
    setItems(std::move(legacy.value));
    m_legacyMoving = true;
    save();
}

void DictationHistoryStore::saved(const std::optional<QString>& failure) {
    if (!failure && std::exchange(m_legacyMoving, false)) {
        m_settings.remove(QString(SettingsKeys::dictationHistoryLegacy));
        qCInfo(lcHistory) << "moved the unencrypted history into the sealed file";
    }
    Q_EMIT saveFinished(failure);
}

DictationHistoryItem DictationHistoryStore::insert(DictationHistoryItem item) {
    const QDateTime now = m_clock.now();
    item.createdAt = now;
    item.updatedAt = now;
    m_items.prepend(item);
    countVisit(item, 1);
    m_encoded->insertAtFront(item);
    edited({HistoryEdit::Kind::insertedAtFront, 0});
    save();
    return item;
}

DictationHistoryItem DictationHistoryStore::upsert(const DictationHistoryItem& item) {
    const auto existing = std::find_if(m_items.cbegin(), m_items.cend(),
                                       [&](const DictationHistoryItem& stored) { return stored.id == item.id; });
    if (existing == m_items.cend())
        return insert(item);
    const qsizetype row = existing - m_items.cbegin();
    DictationHistoryItem stored = item;
    stored.createdAt = existing->createdAt;
    stored.updatedAt = m_clock.now();
    if (row > 0 || !(*existing == stored)) {
        countVisit(*existing, -1);
        countVisit(stored, 1);
        m_items.move(row, 0);
        m_items.first() = stored;
        m_encoded->moveToFront(row, stored);
        edited({HistoryEdit::Kind::movedToFront, row});
    }
    save();
    return stored;
}

void DictationHistoryStore::remove(const QUuid& id) {
    for (qsizetype row = m_items.size() - 1; row >= 0; --row)
        if (m_items.at(row).id == id) {
            countVisit(m_items.at(row), -1);
            m_items.removeAt(row);
            m_encoded->removeRow(row);
            edited({HistoryEdit::Kind::removed, row});
        }
    save();
}

void DictationHistoryStore::setItems(ItemList items) {
    if (m_items == items)
        return;
    m_items = std::move(items);
    m_visitsByPatient.clear();
    for (const DictationHistoryItem& item : std::as_const(m_items))
        countVisit(item, 1);
    m_encoded->reset(m_items);
    edited({HistoryEdit::Kind::reset, 0});
}

void DictationHistoryStore::edited(const HistoryEdit& edit) {
    Q_EMIT itemsEdited(edit);
    Q_EMIT itemsChanged();
    Q_EMIT changed();
}

void DictationHistoryStore::countVisit(const DictationHistoryItem& item, int by) {
    if (!item.patientKey)
        return;
    int& count = m_visitsByPatient[*item.patientKey];
    count += by;
    if (count == 0)
        m_visitsByPatient.remove(*item.patientKey);
}

} // namespace vantrel
