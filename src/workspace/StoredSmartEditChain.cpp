// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/StoredSmartEditChain.h"

#include "smartedits/SmartEditStore.h"

namespace vantrel {

// Takes a snapshot of the enabled edits, and the prompt section, the rules and the ids all work
// from that copy; only `recordApplications` goes back to the store. The members initialise in
// declaration order, so `m_edits` must stay declared before `m_rules`, which is built from it.
StoredSmartEditChain::StoredSmartEditChain(SmartEditStore& store, const QString& promptId)
    : m_store(&store), m_wasOpening(store.isLoading()), m_edits(store.enabledEdits(promptId)), m_rules(m_edits) {}

QStringList StoredSmartEditChain::directiveNames() const { return smartEditDirectiveNames(m_edits); }

QString StoredSmartEditChain::withDirectives(const QString& prompt) const {
    return appendSmartEditSection(smartEditPromptSection(m_edits), prompt);
}

SmartEditsApplied StoredSmartEditChain::apply(const QString& text) const { return m_rules.apply(text); }

QList<QUuid> StoredSmartEditChain::directiveEditIds() const {
    QList<QUuid> ids;
    for (const SmartEdit& edit : m_edits) {
        // Edits without an active directive are left out.
        if (edit.activeDirective())
            ids.append(edit.id);
    }
    return ids;
}

void StoredSmartEditChain::recordApplications(const QList<QUuid>& smartEditIds) {
    if (m_store)
        m_store->recordApplications(smartEditIds);
}

} // namespace vantrel
