// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Clock.h"
#include "records/SmartEdit.h"
#include "store/HistoryCrypto.h"
#include "store/SealedDocument.h"
#include "store/SealedStore.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace vantrel {

/**
 * The clinician's saved smart edits, always in application order (position, then creation date), sealed
 * with the history key in "smartEdits.enc" in the application-support folder. Every change rewrites and
 * reseals the whole file on the store's OrderedWriter, after copying the previous file to its ".bak".
 *
 * The file's life (opening in the background, from its ".bak" copy when it is missing, pausing saving while
 * it cannot be read, ordered writes) is the store's SealedDocument; see there. Until the file has opened,
 * isLoading() holds; edits added meanwhile follow the opened ones. While saving is paused (loadFailure()),
 * changes live in memory only; retryOpening() and every later change try to open the file again. A failed
 * write is reported through saveFailure(); the next change tries again. Nothing is logged with note text.
 *
 * GUI thread only.
 */
class SmartEditStore : public SealedStore {
    Q_OBJECT

public:
    static inline const QString schema = QStringLiteral("smartedit.v1");

    /// The application's store, made and loaded on first use.
    static SmartEditStore& shared();

    /// A store that has not loaded yet; call load() once.
    explicit SmartEditStore(HistoryCrypto crypto, const Clock& clock = Clock::system(), QObject* parent = nullptr);

    const QList<SmartEdit>& items() const { return m_items; }
    /// The first item with `id`; none when no item has it.
    std::optional<SmartEdit> item(const QUuid& id) const;
    /// Opens the file in the background; a reader's (Access::read) never writes and takes no lock.
    void load(SealedDocument::Access access = SealedDocument::Access::write);

    /// Appends `edit` after every other (position one past the largest), created and updated now.
    SmartEdit add(SmartEdit edit);
    /// Replaces the first item with the same id, updated now; an unknown id changes and writes nothing.
    void update(SmartEdit edit);
    /// Removes every item with `id`, then saves (also when nothing matched).
    void remove(const QUuid& id);
    void setEnabled(const QUuid& id, bool enabled);
    /// Counts one application of each id (twice when listed twice) at one time; saves once.
    void recordApplications(const QList<QUuid>& ids);
    void recordRevert(const QUuid& id);

    /// Global items and those scoped to `promptId`, disabled ones included, in application order.
    QList<SmartEdit> editsInScope(const QString& promptId) const;
    QList<SmartEdit> enabledEdits(const QString& promptId) const;

    QString filePath() const;

    /// The file's plaintext: {"edits": [...], "schema": "smartedit.v1"}, keys sorted, no extra white space.
    static QByteArray encodeEnvelope(const QList<SmartEdit>& edits);
    /// Both keys required; the schema's value is not checked.
    static Result<QList<SmartEdit>> decodeEnvelope(const QByteArray& data);
    /// Position, then creation date; a stable sort, so ties keep their stored order.
    static void sortByPosition(QList<SmartEdit>& edits);

Q_SIGNALS:
    void itemsChanged();

private:
    using EditList = QList<SmartEdit>;

    SealedFileStore<EditList> sealedStore() const;
    /// Takes in the opened edits; those added meanwhile follow them.
    void adopt(EditList opened);
    void save() { m_document.save(); }
    void setItems(EditList items);
    /// Where the first item with `id` stands in `items`; -1 when none has it.
    static qsizetype indexIn(const EditList& items, const QUuid& id);
    /// Changes the first item with `id`, re-sorts and saves; an unknown id changes and writes nothing.
    void changeFirst(const QUuid& id, const std::function<void(SmartEdit&)>& change);

    HistoryCrypto m_crypto;
    const Clock& m_clock;
    EditList m_items;
    SealedDocument m_document; // last: it finishes its writes before the rest goes
};

} // namespace vantrel
