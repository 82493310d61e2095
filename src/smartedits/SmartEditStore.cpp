// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/SmartEditStore.h"

#include "core/Json.h"
#include "records/SmartEditCoding.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonDocument>

#include <algorithm>

namespace vantrel {

namespace {

// Holds the smart edits as one sorted list in memory and keeps a sealed JSON file in step with it.
// A change works on a copy of m_items, hands it to setItems() and then calls save(); m_document
// fetches the plaintext through the callbacks given in the constructor. Loading runs the other
// way: decodeEnvelope() reads the opened bytes and adopt() merges the result with what is in
// memory. New edits take their place from nextPosition(), which is one past the largest position,
// or 0 for an empty list.
qint64 nextPosition(const QList<SmartEdit>& edits) {
    qint64 next = 0;
    for (const SmartEdit& edit : edits)
        next = std::max(next, edit.position + 1);
    return next;
}

} // namespace

SmartEditStore& SmartEditStore::shared() {
    // Made once, on the first call. The application object must exist by then, because it is the
    // sender of the connection made below.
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

// The clock is kept by reference, so it must outlive the store. m_document is built from
// sealedStore(), which reads m_crypto, so m_crypto has to stay declared before m_document in the
// class.
SmartEditStore::SmartEditStore(HistoryCrypto crypto, const Clock& clock, QObject* parent)
    : SealedStore(parent), m_crypto(std::move(crypto)), m_clock(clock),
      m_document(sealedStore(),
                 SealedDocument::Owner<EditList>{
                     [this](EditList opened) { adopt(std::move(opened)); },
                     [this] {
                         // The list is captured by value: a change made after this point leaves
                         // the plaintext of this write as it was.
                         return SealedDocument::Plaintext([edits = m_items](const SealedDocument::WriteParts& write) {
                             return write({encodeEnvelope(edits)});
                         });
                     },
                 },
                 SealedDocument::Notices{
                     QStringLiteral("The smart-edit file was missing, so your smart edits were opened from its "
                                    "backup copy. They are saved again with your next change."),
                     QStringLiteral("The SmartEdits are open in another Vantrel window; saving here is paused. "
                                    "Close that window, then choose Retry."),
                 }) {
    follow(m_document);
    connect(&m_document, &SealedDocument::saveFinished, this, &SmartEditStore::saveFinished);
}

QString SmartEditStore::filePath() const { return m_crypto.filePath(HistoryCrypto::smartEditsFileName); }

QByteArray SmartEditStore::encodeEnvelope(const QList<SmartEdit>& edits) {
    // QJsonObject keeps its keys sorted, so the document is written with sorted keys throughout.
    const QJsonObject envelope{{QStringLiteral("edits"), smartedit::encode(edits)}, {QStringLiteral("schema"), schema}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

// Broken JSON is reported here with the parser's own message. Valid JSON whose top level is not an
// object yields an empty object, and then fails on the missing keys.
Result<QList<SmartEdit>> SmartEditStore::decodeEnvelope(const QByteArray& data) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Error::failure(QStringLiteral("The stored data could not be read."),
                              QStringLiteral("smart edits: ") + parseError.errorString());
    return json::decode<QList<SmartEdit>>([&] {
        const json::ObjectReader envelope(document.object(), QStringLiteral("envelope"));
        // Read only to require the key; the value is dropped.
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
        [crypto = m_crypto](const QList<QByteArrayView>& parts, const ByteSink& out) {
            return crypto.seal(parts, out);
        },
        [crypto = m_crypto](QByteArray sealed) { return crypto.open(std::move(sealed)); },
        [](const EditList& edits) -> Result<QByteArray> { return encodeEnvelope(edits); },
        &SmartEditStore::decodeEnvelope,
        &HistoryCrypto::isKeyringSlow,
        &HistoryCrypto::isKeyMissing, // a locked keyring is unlocked, not set aside
    };
}

void SmartEditStore::load(SealedDocument::Access access) { m_document.open(access); }

void SmartEditStore::adopt(EditList opened) {
    sortByPosition(opened);
    // Maps each opened id to its index. The indexes stay valid during the merge because edits are
    // only replaced in place or appended.
    QHash<QUuid, qsizetype> openedAt;
    for (qsizetype at = 0; at < opened.size(); ++at)
        openedAt.insert(opened.at(at).id, at);
    // Edits added while the file was opening (or while saving was paused) run after the opened ones. One the
    // file holds already (opened before, by a window that could not save) is taken as it was changed here.
    qint64 next = nextPosition(opened);
    bool replaced = false;
    for (SmartEdit kept : std::as_const(m_items)) {
        if (const auto found = openedAt.constFind(kept.id); found != openedAt.cend()) {
            // The version in memory wins as a whole, with its own position, so the list may need
            // sorting again afterwards.
            opened[*found] = std::move(kept);
            replaced = true;
            continue;
        }
        kept.position = next++;
        opened.append(std::move(kept));
    }
    if (replaced)
        sortByPosition(opened);
    setItems(std::move(opened));
}

// The one place where m_items is replaced, so that every change goes through the same itemsChanged
// handling.
void SmartEditStore::setItems(EditList items) { setField(m_items, std::move(items), &SmartEditStore::itemsChanged); }

qsizetype SmartEditStore::indexIn(const EditList& items, const QUuid& id) {
    const auto found = std::find_if(items.cbegin(), items.cend(), [&](const SmartEdit& edit) { return edit.id == id; });
    return found == items.cend() ? -1 : found - items.cbegin();
}

// Hands out a copy: editing it changes nothing in the store until it is passed to update().
std::optional<SmartEdit> SmartEditStore::item(const QUuid& id) const {
    const qsizetype at = indexIn(m_items, id);
    return at < 0 ? std::nullopt : std::optional<SmartEdit>(m_items.at(at));
}

void SmartEditStore::changeFirst(const QUuid& id, const std::function<void(SmartEdit&)>& change) {
    EditList items = m_items;
    const qsizetype at = indexIn(items, id);
    if (at < 0)
        return;
    // Runs before the sort because the change may alter the position or the creation date. After
    // the sort the index may point at another edit, so it must not be used again.
    change(items[at]);
    sortByPosition(items);
    setItems(std::move(items));
    save();
}

SmartEdit SmartEditStore::add(SmartEdit edit) {
    // Overwrites any position the caller set. With 0, 1 and 5 stored the new edit gets 6: gaps
    // left by removed edits are not filled.
    edit.position = nextPosition(m_items);
    // One clock reading for both dates, so a new edit starts with them equal.
    edit.createdAt = edit.updatedAt = m_clock.now();
    EditList items = m_items;
    items.append(edit);
    sortByPosition(items);
    setItems(std::move(items));
    save();
    // Returned with the position and dates it was stored with; the caller's own copy lacks them.
    return edit;
}

void SmartEditStore::update(SmartEdit edit) {
    edit.updatedAt = m_clock.now();
    // Replaces the whole record, including position, creation date and statistics, so the caller
    // should start from a current copy such as item() gives. Counts recorded since that copy was
    // taken are overwritten.
    changeFirst(edit.id, [&](SmartEdit& stored) { stored = edit; });
}

void SmartEditStore::remove(const QUuid& id) {
    EditList items = m_items;
    // The remaining edits keep their positions; only their relative order matters.
    items.removeIf([&](const SmartEdit& edit) { return edit.id == id; });
    setItems(std::move(items));
    save();
}

void SmartEditStore::setEnabled(const QUuid& id, bool enabled) {
    // The update date moves even when the flag already had this value.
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
    // Read once, so all edits applied together carry the same time.
    const QDateTime now = m_clock.now();
    EditList items = m_items;
    for (const QUuid& id : ids) {
        const qsizetype at = indexIn(items, id);
        // Unknown ids are skipped without stopping the rest; the save below still runs.
        if (at < 0)
            continue;
        ++items[at].stats.appliedCount;
        items[at].stats.lastAppliedAt = now;
    }
    // No sort is needed: only statistics changed, not the position or creation date. Unlike
    // recordRevert(), this leaves updatedAt alone.
    setItems(std::move(items));
    save();
}

QList<SmartEdit> SmartEditStore::editsInScope(const QString& promptId) const {
    QList<SmartEdit> inScope;
    // Walks m_items in order, so the result is already in application order and needs no sort.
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
