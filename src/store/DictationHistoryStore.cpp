// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/DictationHistoryStore.h"

#include "core/Async.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/Settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <future>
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
    : ObservableObject(parent), m_crypto(std::move(crypto)), m_settings(settings), m_clock(clock) {}

QString DictationHistoryStore::filePath() const { return m_crypto.filePath(HistoryCrypto::historyFileName); }

SealedFileStore<ItemList> DictationHistoryStore::sealedStore() const {
    // Copies of the crypto, so the writer's thread shares nothing with this one.
    return {
        filePath(),
        [crypto = m_crypto](const QByteArray& plaintext) { return crypto.seal(plaintext); },
        [crypto = m_crypto](const QByteArray& sealed) { return crypto.open(sealed); },
        [](const ItemList& items) -> Result<QByteArray> { return encodeItems(items); },
        &DictationHistoryStore::decodeItems,
    };
}

void DictationHistoryStore::load() {
    const QString backup = SealedFile::backupPath(filePath());
    const bool fromBackup = !QFileInfo::exists(filePath()) && QFileInfo::exists(backup);
    if (!QFileInfo::exists(filePath()) && !fromBackup) {
        migrateLegacyHistory();
        return;
    }
    // Without its sealed file, the backup is the last readable copy: it is opened instead, and the next
    // save writes the sealed file beside it rather than over it.
    SealedFileStore<ItemList> store = sealedStore();
    if (fromBackup)
        store.fileUrl = backup;
    using Outcome = SealedFileStore<ItemList>::ReadOutcome;
    m_openingBackup = fromBackup;
    setField(m_loading, true, &DictationHistoryStore::loadingChanged);
    // The promise lets finishSaving() take the outcome when the application ends before it is delivered.
    auto opened = std::make_shared<std::promise<Outcome>>();
    m_opening = opened->get_future().share();
    m_startOpening = [this, store, opened] {
        runInBackground<Outcome>(
            this, CancelToken(),
            [store, opened](const CancelToken&) {
                Outcome outcome = store.read();
                sortLatestFirst(outcome.value);
                opened->set_value(outcome);
                return outcome;
            },
            [this](const Outcome& outcome) {
                if (m_loading) // else finishSaving() has taken it in already
                    loadFinished(outcome);
            });
    };
    // From the event loop, so the window being built at start-up comes first: reading a large history
    // alongside it made the window take half as long again.
    QMetaObject::invokeMethod(this, &DictationHistoryStore::startOpening, Qt::QueuedConnection);
}

void DictationHistoryStore::startOpening() {
    if (const std::function<void()> start = std::exchange(m_startOpening, {}))
        start();
}

void DictationHistoryStore::finishSaving() {
    if (m_loading) {
        startOpening(); // when no event loop ran since load()
        const SealedFileStore<ItemList>::ReadOutcome outcome = m_opening.get(); // loadFinished() lets go of it
        loadFinished(outcome); // saves what was stored meanwhile, with the opened items
    }
    m_writer.waitUntilIdle();
}

void DictationHistoryStore::loadFinished(const SealedFileStore<ItemList>::ReadOutcome& outcome) {
    using Status = SealedFileStore<ItemList>::ReadOutcome::Status;
    m_opening = {};
    switch (outcome.status) {
    case Status::loaded: {
        // Sessions stored while the file was opening are newer than it, and win over their older copy.
        // Without any, the opened list is taken as it is: sorted already, off the GUI thread.
        ItemList items = outcome.value;
        if (!m_items.isEmpty()) {
            QSet<QUuid> stored;
            for (const DictationHistoryItem& item : m_items)
                stored.insert(item.id);
            items = m_items;
            for (const DictationHistoryItem& item : outcome.value)
                if (!stored.contains(item.id))
                    items.append(item);
            sortLatestFirst(items);
        }
        setItems(std::move(items));
        if (!isSaving()) { // encodes the opened items now, so the first save has only its change to encode
            // Without joining them into a plaintext: that is as large as the file, and unused.
            const auto encodeOnly = [encoded = m_encoded] {
                encoded->encodePending();
                return Result<void>();
            };
            m_writer.submit(encodeOnly, [](const Result<void>&) {});
        }
        m_savingSuspended = false;
        setLoadFailure(std::nullopt);
        if (m_openingBackup) {
            qCWarning(lcHistory) << "the history file was missing; opened its backup copy";
            setField(m_recoveryNotice,
                     std::optional<QString>(QStringLiteral("The history file was missing, so your saved notes were "
                                                           "opened from its backup copy. They are saved again with "
                                                           "your next change.")),
                     &DictationHistoryStore::recoveryNoticeChanged);
        }
        break;
    }
    case Status::failed:
        qCWarning(lcHistory) << "the history file could not be opened; saving is suspended";
        m_savingSuspended = true;
        setLoadFailure(outcome.failure);
        break;
    case Status::absent:
        break;
    }
    setField(m_loading, false, &DictationHistoryStore::loadingChanged);
    if (std::exchange(m_saveAfterLoading, false))
        save();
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

void DictationHistoryStore::save() {
    if (m_savingSuspended) {
        Q_EMIT saveFinished(m_loadFailure);
        return;
    }
    if (m_loading) {
        m_saveAfterLoading = true; // written with the opened items, never over them
        return;
    }
    const quint64 save = ++m_savesAsked;
    m_writer.submit([store = sealedStore(), encoded = m_encoded] { return store.writeEncoded(encoded->plaintext()); },
                    [this, save](const Result<void>& written) { writeFinished(save, written); });
}

void DictationHistoryStore::writeFinished(quint64 save, const Result<void>& written) {
    m_savesFinished = save; // the saves in between were replaced by this one
    if (!written) {
        qCWarning(lcHistory) << "the history was not saved:" << written.error().detail;
        setSaveFailure(written.error().message);
        Q_EMIT saveFinished(m_saveFailure);
        return;
    }
    setSaveFailure(std::nullopt);
    if (std::exchange(m_legacyMoving, false)) {
        m_settings.remove(QString(SettingsKeys::dictationHistoryLegacy));
        qCInfo(lcHistory) << "moved the unencrypted history into the sealed file";
    }
    Q_EMIT saveFinished(std::nullopt);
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

void DictationHistoryStore::setLoadFailure(std::optional<QString> failure) {
    setField(m_loadFailure, std::move(failure), &DictationHistoryStore::loadFailureChanged);
}

void DictationHistoryStore::setSaveFailure(std::optional<QString> failure) {
    setField(m_saveFailure, std::move(failure), &DictationHistoryStore::saveFailureChanged);
}

} // namespace vantrel
