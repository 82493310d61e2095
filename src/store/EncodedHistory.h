// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DictationHistoryItem.h"

#include <QByteArray>
#include <QList>

#include <mutex>
#include <variant>

namespace vantrel {

/**
 * The writer's own copy of the history, as the JSON form of each item in the history's order. The GUI
 * thread tells it each change of its list as it makes it; the writer applies them when it saves, so a save
 * encodes only the items that changed and the GUI thread never copies or compares the whole history.
 *
 * The changes may be told from any thread; plaintext() from one thread at a time (the history's writer).
 */
class EncodedHistory {
public:
    /// Mirrors the list's own changes; rows are those of the list as it was just before the change.
    void insertAtFront(const DictationHistoryItem& item);
    /// The item that was at `from` goes to the front as `item`.
    void moveToFront(qsizetype from, const DictationHistoryItem& item);
    void removeRow(qsizetype row);
    /// Starts again from `items`; the changes told before no longer matter.
    void reset(const QList<DictationHistoryItem>& items);

    /// Encodes the changes told so far, so a later plaintext() has only newer ones to encode.
    void encodePending();
    /// Applies the changes told so far, then the history file's plaintext: byte for byte what
    /// DictationHistoryStore::encodeItems makes of the list.
    QByteArray plaintext();

private:
    struct MovedToFront {
        qsizetype from; // -1: a new item
        DictationHistoryItem item;
    };
    struct Removed {
        qsizetype row;
    };
    using Change = std::variant<MovedToFront, Removed, QList<DictationHistoryItem>>;

    void apply(const Change& change);

    std::mutex m_mutex;
    QList<Change> m_pending; // guarded by m_mutex
    QList<QByteArray> m_forms; // plaintext()'s thread only
};

} // namespace vantrel
