// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "records/DictationHistoryItem.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace vantrel {

/**
 * One saved session as the history keeps it in memory: its form in the file (compact JSON), the only copy of
 * its texts, beside the fields the history reads without decoding it (its header: the item without transcript
 * and versions). A session opened from the file is a slice of the file's plaintext, which it keeps alive, so
 * opening copies no session's bytes and a save seals the forms as they are. The bytes are wiped when the
 * last session sharing them goes (WipedBytes): a deleted session's texts stay until then.
 *
 * Immutable, and a handle: copies share everything and cost one reference count, so a list of them is
 * copied for a save and read on the writer's thread while the GUI thread goes on changing its own.
 */
class StoredSession {
public:
    /// Encodes `item`.
    explicit StoredSession(const DictationHistoryItem& item);
    /// The session whose form is `form`, a part of `plaintext`; fails when `form` is not one valid item.
    static Result<StoredSession> slice(const std::shared_ptr<const QByteArray>& plaintext, QByteArrayView form);

    /// The item without its transcript and versions.
    const DictationHistoryItem& header() const { return m_data->header; }
    /// How many versions the item has beside its transcript (the header has none).
    qsizetype versionCount() const { return m_data->versionCount; }
    QByteArrayView form() const { return m_data->form; }
    /// The whole item, decoded from its form. A form that does not decode fails: its header must never
    /// stand in for it, or what is saved of it afterwards would lose its texts.
    Result<DictationHistoryItem> item() const;

    bool operator==(const StoredSession& other) const { return m_data == other.m_data || form() == other.form(); }

private:
    struct Data {
        DictationHistoryItem header;
        qsizetype versionCount = 0;
        std::shared_ptr<const QByteArray> bytes; // its own form, or the plaintext it is a slice of
        QByteArrayView form;
    };

    StoredSession(DictationHistoryItem item, std::shared_ptr<const QByteArray> bytes, QByteArrayView form);

    std::shared_ptr<const Data> m_data;
};

} // namespace vantrel
