// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/SmartEditReceipt.h"

#include <QPointer>
#include <QUuid>

namespace vantrel {

class SessionStore;
class SmartEditStore;

/**
 * What the receipt chip's buttons do to the session and the store: undo one smart edit on a version, turn an
 * edit off for later notes, and remember that a receipt has opened by itself once. Undo rewrites only the
 * first occurrence of the receipt's applied text in the body, so a letter around it stays as it is.
 *
 * GUI thread only; the session must outlive the actions.
 */
class SmartEditReceiptActions {
public:
    /// Without a store, undo still rewrites the note and turning off only logs.
    SmartEditReceiptActions(SessionStore& session, SmartEditStore* store);

    /// The version's receipt, when the session holds both.
    std::optional<SmartEditReceipt> receipt(const QUuid& versionId) const;
    /// Whether the version's body still holds the receipt's applied text.
    bool canUndo(const QUuid& versionId) const;
    /// Replaces the applied text by the chain's result without `entry`'s edit; nothing once the body no
    /// longer holds the applied text.
    void undo(const QUuid& versionId, const SmartEditReceiptEntry& entry);
    /// Switches the entry's edit off in the store; the note and its receipt stay as they are.
    void disable(const SmartEditReceiptEntry& entry);
    void markShown(const QUuid& versionId);

private:
    SessionStore& m_session;
    QPointer<SmartEditStore> m_store;
};

} // namespace vantrel
