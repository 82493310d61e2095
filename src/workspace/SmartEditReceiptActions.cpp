// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/SmartEditReceiptActions.h"

#include "session/SessionStore.h"
#include "smartedits/SmartEditApplication.h"
#include "smartedits/SmartEditStore.h"

namespace vantrel {

// Acts on the receipt a note version holds for the smart edits applied to it: takes one edit back
// out, disables an edit in the store, or marks the receipt as shown. Undo finds its place by
// searching the version's body for the receipt's applied text, so it works only while that text
// still stands there verbatim. Body and receipt are changed as copies and handed back to the
// session.
SmartEditReceiptActions::SmartEditReceiptActions(SessionStore& session, SmartEditStore* store)
    : m_session(session), m_store(store) {}

std::optional<SmartEditReceipt> SmartEditReceiptActions::receipt(const QUuid& versionId) const {
    // A receipt whose version has gone counts as none, which lets canUndo() and undo() use the
    // version's index without checking for -1.
    if (versionIndex(m_session.versions(), versionId) < 0)
        return std::nullopt;
    return m_session.smartEditReceipt(versionId);
}

bool SmartEditReceiptActions::canUndo(const QUuid& versionId) const {
    const std::optional<SmartEditReceipt> held = receipt(versionId);
    if (!held)
        return false;
    const QList<TranscriptVersion>& versions = m_session.versions();
    return versions.at(versionIndex(versions, versionId)).body.contains(held->appliedText);
}

void SmartEditReceiptActions::undo(const QUuid& versionId, const SmartEditReceiptEntry& entry) {
    std::optional<SmartEditReceipt> held = receipt(versionId);
    if (!held)
        return;
    QList<TranscriptVersion> versions = m_session.versions();
    TranscriptVersion& version = versions[versionIndex(versions, versionId)];
    const qsizetype at = version.body.indexOf(held->appliedText);
    if (at < 0)
        return;
    const QString restored = undoSmartEdit(*held, entry.smartEditId).text;
    // Only this span is replaced, so text the clinician wrote before or after it stays.
    version.body.replace(at, held->appliedText.size(), restored);
    // The receipt has to follow the body: the next undo searches for this text and would not find
    // the old one.
    held->appliedText = restored;
    // SmartEditCapture leaves reverted ids out when it runs the chain again, so the undone edit
    // does not come back.
    held->revertedIds.insert(entry.smartEditId);
    m_session.setVersions(versions);
    m_session.setSmartEditReceipt(versionId, *held);
    m_session.persistToHistory();
    if (m_store)
        m_store->recordRevert(entry.smartEditId);
    // A name may quote the note ("Remove “…”"): the in-app log only.
    m_session.logDebugEvent(QStringLiteral("SmartEdit undone: ") + entry.name, SessionStore::LogVisibility::inAppOnly);
}

void SmartEditReceiptActions::disable(const SmartEditReceiptEntry& entry) {
    if (m_store)
        m_store->setEnabled(entry.smartEditId, false);
    m_session.logDebugEvent(QStringLiteral("SmartEdit disabled: ") + entry.name,
                            SessionStore::LogVisibility::inAppOnly);
}

void SmartEditReceiptActions::markShown(const QUuid& versionId) {
    std::optional<SmartEditReceipt> shown = m_session.smartEditReceipt(versionId);
    if (!shown || shown->hasAutoExpanded)
        return;
    shown->hasAutoExpanded = true;
    m_session.setSmartEditReceipt(versionId, *shown);
}

} // namespace vantrel
