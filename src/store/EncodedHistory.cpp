// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/EncodedHistory.h"

#include <QJsonDocument>

#include <type_traits>
#include <utility>

namespace vantrel {

namespace {

// Keeps the history's JSON array as one encoded form per session, so an edit of one session
// encodes only that one. Changes are queued under the mutex, then applied in the order they were
// made, because each row refers to the list as the change before left it. The forms themselves are
// used outside the lock, so encodePending() and plaintext() must not run on two threads at once.
QByteArray encoded(const DictationHistoryItem& item) {
    return QJsonDocument(item.toJson()).toJson(QJsonDocument::Compact);
}

} // namespace

void EncodedHistory::insertAtFront(const DictationHistoryItem& item) { moveToFront(-1, item); }

void EncodedHistory::moveToFront(qsizetype from, const DictationHistoryItem& item) {
    const std::lock_guard lock(m_mutex);
    m_pending.append(MovedToFront{from, item});
}

void EncodedHistory::removeRow(qsizetype row) {
    const std::lock_guard lock(m_mutex);
    m_pending.append(Removed{row});
}

void EncodedHistory::reset(const QList<DictationHistoryItem>& items) {
    const std::lock_guard lock(m_mutex);
    // Drops the changes still queued, since the new list replaces whatever they would have
    // produced.
    m_pending = {items};
}

void EncodedHistory::encodePending() {
    QList<Change> changes;
    {
        // Held for the swap only, so new changes can be queued while the slower encoding runs.
        const std::lock_guard lock(m_mutex);
        changes = std::exchange(m_pending, {});
    }
    for (const Change& change : std::as_const(changes))
        apply(change);
}

QByteArray EncodedHistory::plaintext() {
    encodePending();
    // Compact JSON of an array is its elements' compact forms between brackets, separated by commas.
    return '[' + m_forms.join(',') + ']';
}

void EncodedHistory::apply(const Change& change) {
    std::visit(
        [this](const auto& made) {
            using Made = std::decay_t<decltype(made)>;
            if constexpr (std::is_same_v<Made, MovedToFront>) {
                // The old form goes first, because prepending would shift its row: with `from` 2,
                // [a, b, c] becomes [a, b] and then [new c, a, b]. A `from` of -1 marks a new
                // session with no old form.
                if (made.from >= 0)
                    m_forms.removeAt(made.from);
                m_forms.prepend(encoded(made.item));
            } else if constexpr (std::is_same_v<Made, Removed>) {
                m_forms.removeAt(made.row);
            } else {
                m_forms.clear();
                m_forms.reserve(made.size());
                for (const DictationHistoryItem& item : made)
                    m_forms.append(encoded(item));
            }
        },
        change);
}

} // namespace vantrel
