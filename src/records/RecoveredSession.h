// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DictationHistoryItem.h"
#include "records/Snippet.h"

#include <QJsonObject>
#include <QList>

namespace vantrel {

/**
 * The open session as its recovery copy keeps it, so that a process killed before the session reached the
 * history loses nothing: the session's history snapshot and the context cart, which the history does not keep.
 */
struct RecoveredSession {
    DictationHistoryItem item; ///< the snapshot, its transcript with the live partial text of a recording
    bool inHistory = false;    ///< `item.id` is the history item the session was saved as or restored from
    QList<Snippet> contextCart;

    bool operator==(const RecoveredSession&) const = default;

    /// An envelope naming its schema, "session-recovery.v1", around the item, the flag and the cart.
    QJsonObject toJson() const;
    /// Strict, as DictationHistoryItem::fromJson; an envelope of another schema fails too. Throws json::DecodeError.
    static RecoveredSession fromJson(const QJsonValue& value);
};

} // namespace vantrel
