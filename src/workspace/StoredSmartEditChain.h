// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "enhance/SmartEditChain.h"
#include "smartedits/SmartEditApplication.h"

#include <QPointer>

namespace vantrel {

class SmartEditStore;

/**
 * The enabled smart edits of the store in one prompt's scope, copied when the enhance starts: edits changed
 * while the model runs take effect from the next enhance. The rules are compiled here, before the model
 * answers, so applying them to the reply only matches.
 */
class StoredSmartEditChain final : public SmartEditChain {
public:
    StoredSmartEditChain(SmartEditStore& store, const QString& promptId);

    bool isEmpty() const override { return m_edits.isEmpty(); }
    QList<SmartEdit> edits() const override { return m_edits; }
    QStringList directiveNames() const override;
    QString withDirectives(const QString& prompt) const override;
    SmartEditsApplied apply(const QString& text) const override;
    QList<QUuid> directiveEditIds() const override;
    /// Counts in the store, when it is still there.
    void recordApplications(const QList<QUuid>& smartEditIds) override;
    bool wasStillOpening() const override { return m_wasOpening; }

private:
    QPointer<SmartEditStore> m_store;
    bool m_wasOpening;
    QList<SmartEdit> m_edits;
    SmartEditRules m_rules;
};

} // namespace vantrel
