// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/EncodedItemCache.h"

#include <QJsonDocument>

namespace vantrel {

QByteArray EncodedItemCache::encode(const QList<DictationHistoryItem>& items) {
    QHash<QUuid, Entry> kept;
    kept.reserve(items.size());
    QList<QByteArray> forms;
    forms.reserve(items.size());
    for (const DictationHistoryItem& item : items) {
        const auto found = m_entries.constFind(item.id);
        const QByteArray json = found != m_entries.cend() && found->item == item
                                    ? found->json
                                    : QJsonDocument(item.toJson()).toJson(QJsonDocument::Compact);
        forms.append(json);
        kept.insert(item.id, Entry{item, json});
    }
    m_entries = std::move(kept);
    // Compact JSON of an array is its elements' compact forms between brackets, separated by commas.
    return '[' + forms.join(',') + ']';
}

} // namespace vantrel
