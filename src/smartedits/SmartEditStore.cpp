// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/SmartEditStore.h"

#include "core/Async.h"
#include "core/Json.h"
#include "core/Log.h"
#include "smartedits/SmartEditCoding.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <algorithm>

VANTREL_LOG_CATEGORY(lcSmartEdits, "SmartEdits")

namespace vantrel {

namespace {

qint64 nextPosition(const QList<SmartEdit>& edits) {
    qint64 next = 0;
    for (const SmartEdit& edit : edits)
        next = std::max(next, edit.position + 1);
    return next;
}

} // namespace

SmartEditStore& SmartEditStore::shared() {
    static SmartEditStore* store = [] {
        auto* made = new SmartEditStore(HistoryCrypto());
        made->load();
        // Never destroyed: the last save must still reach the disk when the application ends.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, made,
                         &SmartEditStore::finishSaving);
        return made;
    }();
    return *store;
}

SmartEditStore::SmartEditStore(HistoryCrypto crypto, const Clock& clock, QObject* parent)
    : ObservableObject(parent), m_crypto(std::move(crypto)), m_clock(clock) {}

QString SmartEditStore::filePath() const {
    return m_crypto.filePath(HistoryCrypto::smartEditsFileName);
}

QByteArray SmartEditStore::encodeEnvelope(const QList<SmartEdit>& edits) {
    // QJsonObject keeps its keys sorted, so the document is written with sorted keys throughout.
    const QJsonObject envelope{{QStringLiteral("edits"), smartedit::encode(edits)}, {QStringLiteral("schema"), schema}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

Result<QList<SmartEdit>> SmartEditStore::decodeEnvelope(const QByteArray& data) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Error::failure(QStringLiteral("The stored data could not be read."),
                              QStringLiteral("smart edits: ") + parseError.errorString());
    return json::decode<QList<SmartEdit>>([&] {
        const json::ObjectReader envelope(document.object(), QStringLiteral("envelope"));
        envelope.string(QStringLiteral("schema"));
        return smartedit::decodeSmartEdits(envelope.array(QStringLiteral("edits")));
    });
}

void SmartEditStore::sortByPosition(QList<SmartEdit>& edits) {
    std::stable_sort(edits.begin(), edits.end(), [](const SmartEdit& a, const SmartEdit& b) {
        return a.position != b.position ? a.position < b.position : a.createdAt < b.createdAt;
    });
}

SealedFileStore<QList<SmartEdit>> SmartEditStore::sealedStore() const {
    // Copies of the crypto, so the writer's thread shares nothing with this one.
    return {
        filePath(),
        [crypto = m_crypto](const QByteArray& plaintext) { return crypto.seal(plaintext); },
        [crypto = m_crypto](const QByteArray& sealed) { return crypto.open(sealed); },
        [](const EditList& edits) -> Result<QByteArray> { return encodeEnvelope(edits); },
        &SmartEditStore::decodeEnvelope,
    };
}

void SmartEditStore::load() {
    using Outcome = SealedFileStore<EditList>::ReadOutcome;
    setField(m_loading, true, &SmartEditStore::loadingChanged);
    auto opened = std::make_shared<std::promise<Outcome>>();
    m_opening = opened->get_future().share();
    runInBackground<Outcome>(
        this, CancelToken(),
        [store = sealedStore(), opened](const CancelToken&) {
            Outcome outcome = store.read();
            opened->set_value(outcome);
            return outcome;
        },
        [this](const Outcome& outcome) {
            if (m_loading) // else finishSaving() has taken it in already
                loadFinished(outcome);
        });
}

void SmartEditStore::finishSaving() {
    if (m_loading)
        loadFinished(m_opening.get());
    m_writer.waitUntilIdle();
}

void SmartEditStore::loadFinished(const SealedFileStore<EditList>::ReadOutcome& outcome) {
    using Status = SealedFileStore<EditList>::ReadOutcome::Status;
    m_opening = {};
    EditList items = outcome.value;
    sortByPosition(items);
    if (outcome.status == Status::failed) {
        qCWarning(lcSmartEdits) << "the smart edits could not be opened; saving is suspended";
        setField(m_loadFailure, std::optional<QString>(outcome.failure), &SmartEditStore::loadFailureChanged);
    }
    // Edits added while the file was opening run after the opened ones.
    qint64 next = nextPosition(items);
    for (SmartEdit added : std::as_const(m_items)) {
        added.position = next++;
        items.append(std::move(added));
    }
    setItems(std::move(items));
    setField(m_loading, false, &SmartEditStore::loadingChanged);
    if (std::exchange(m_saveAfterLoading, false))
        save();
}

void SmartEditStore::save() {
    if (m_loadFailure) {
        Q_EMIT saveFinished(m_loadFailure);
        return;
    }
    if (m_loading) {
        m_saveAfterLoading = true; // written with the opened edits, never over them
        return;
    }
    const quint64 save = ++m_savesAsked;
    m_writer.submit([store = sealedStore(), edits = m_items] { return store.write(edits); },
                    [this, save](const Result<void>& written) { writeFinished(save, written); });
}

void SmartEditStore::writeFinished(quint64 save, const Result<void>& written) {
    m_savesFinished = save; // the saves in between were replaced by this one
    if (!written) {
        qCWarning(lcSmartEdits) << "the smart edits were not saved:" << written.error().detail;
        setField(m_saveFailure, std::optional<QString>(written.error().message), &SmartEditStore::saveFailureChanged);
        Q_EMIT saveFinished(m_saveFailure);
        return;
    }
    setField(m_saveFailure, std::optional<QString>(), &SmartEditStore::saveFailureChanged);
    Q_EMIT saveFinished(std::nullopt);
}

void SmartEditStore::setItems(EditList items) {
    setField(m_items, std::move(items), &SmartEditStore::itemsChanged);
}

qsizetype SmartEditStore::indexIn(const EditList& items, const QUuid& id) {
    const auto found = std::find_if(items.cbegin(), items.cend(), [&](const SmartEdit& edit) { return edit.id == id; });
    return found == items.cend() ? -1 : found - items.cbegin();
}

std::optional<SmartEdit> SmartEditStore::item(const QUuid& id) const {
    const qsizetype at = indexIn(m_items, id);
    return at < 0 ? std::nullopt : std::optional<SmartEdit>(m_items.at(at));
}

void SmartEditStore::changeFirst(const QUuid& id, const std::function<void(SmartEdit&)>& change) {
    EditList items = m_items;
    const qsizetype at = indexIn(items, id);
    if (at < 0)
        return;
    change(items[at]);
    sortByPosition(items);
    setItems(std::move(items));
    save();
}

SmartEdit SmartEditStore::add(SmartEdit edit) {
    edit.position = nextPosition(m_items);
    edit.createdAt = edit.updatedAt = m_clock.now();
    EditList items = m_items;
    items.append(edit);
    sortByPosition(items);
    setItems(std::move(items));
    save();
    return edit;
}

void SmartEditStore::update(SmartEdit edit) {
    edit.updatedAt = m_clock.now();
    changeFirst(edit.id, [&](SmartEdit& stored) { stored = edit; });
}

void SmartEditStore::remove(const QUuid& id) {
    EditList items = m_items;
    items.removeIf([&](const SmartEdit& edit) { return edit.id == id; });
    setItems(std::move(items));
    save();
}

void SmartEditStore::setEnabled(const QUuid& id, bool enabled) {
    changeFirst(id, [&](SmartEdit& edit) {
        edit.isEnabled = enabled;
        edit.updatedAt = m_clock.now();
    });
}

void SmartEditStore::recordRevert(const QUuid& id) {
    changeFirst(id, [&](SmartEdit& edit) {
        ++edit.stats.revertedCount;
        edit.updatedAt = m_clock.now();
    });
}

void SmartEditStore::recordApplications(const QList<QUuid>& ids) {
    if (ids.isEmpty())
        return;
    const QDateTime now = m_clock.now();
    EditList items = m_items;
    for (const QUuid& id : ids) {
        const qsizetype at = indexIn(items, id);
        if (at < 0)
            continue;
        ++items[at].stats.appliedCount;
        items[at].stats.lastAppliedAt = now;
    }
    setItems(std::move(items));
    save();
}

QList<SmartEdit> SmartEditStore::editsInScope(const QString& promptId) const {
    QList<SmartEdit> inScope;
    for (const SmartEdit& edit : m_items)
        if (edit.scope.isGlobal() || edit.scope.promptId == promptId)
            inScope.append(edit);
    return inScope;
}

QList<SmartEdit> SmartEditStore::enabledEdits(const QString& promptId) const {
    QList<SmartEdit> enabled = editsInScope(promptId);
    enabled.removeIf([](const SmartEdit& edit) { return !edit.isEnabled; });
    return enabled;
}

} // namespace vantrel
