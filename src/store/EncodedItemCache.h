// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DictationHistoryItem.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUuid>

namespace vantrel {

/**
 * The JSON form of each history item as last encoded, so a save encodes only the items that changed since
 * the last one: encoding every session again was most of a save's time once the history holds a year.
 * An item counts as changed when it differs from the one encoded (a content compare that shared text makes
 * cheap), so no caller has to say what changed.
 *
 * Used by one thread at a time (the history's writer).
 */
class EncodedItemCache {
public:
    /// The history file's plaintext for `items`: byte for byte what DictationHistoryStore::encodeItems makes.
    /// Forgets the items that are no longer there.
    QByteArray encode(const QList<DictationHistoryItem>& items);

private:
    struct Entry {
        DictationHistoryItem item;
        QByteArray json;
    };

    QHash<QUuid, Entry> m_entries;
};

} // namespace vantrel
