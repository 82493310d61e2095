// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DetectedIntent.h"
#include "records/DictationHistoryItem.h"
#include "records/Snippet.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace vantrel {

/**
 * The open session as its recovery copy keeps it, so that a process killed before the session reached the
 * history loses nothing, and it reopens as it was left: the session's history snapshot, and what the history does
 * not keep (the context cart, the version selected, the documents suggested and those dismissed).
 */
struct RecoveredSession {
    DictationHistoryItem item; ///< the snapshot, its transcript with the live partial text of a recording
    bool inHistory = false;    ///< `item.id` is the history item the session was saved as or restored from
    QList<Snippet> contextCart;
    std::optional<QUuid> selectedVersionId; ///< none: the original transcript
    QList<DetectedIntent> detectedIntents;
    QSet<QUuid> dismissedIntentIds;

    bool operator==(const RecoveredSession&) const = default;

    /// An envelope naming its schema, "session-recovery.v1", around the item, the flag, the cart and the view.
    QJsonObject toJson() const;
    /// Strict, as DictationHistoryItem::fromJson; an envelope of another schema fails too. Throws json::DecodeError.
    /// A copy written before the view was kept opens on the original with no suggestions.
    static RecoveredSession fromJson(const QJsonValue& value);
};

} // namespace vantrel
