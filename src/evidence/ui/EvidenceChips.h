// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "actions/ActionDefinition.h"
#include "records/DetectedIntent.h"
#include "records/EvidenceSearchState.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace vantrel {

class ContextCart;
class EvidenceChip;
class EvidencePanel;
class Popover;
class SessionStore;

/**
 * The evidence chips of the workspace and their one popover. Each chip shows its request's search as the
 * session keeps it. A tap on a chip without a search starts one; a tap on one with results or a failure
 * opens its evidence panel in a popover, which also opens by itself when a search the chip showed running
 * has ended. At most one popover is open; each opening builds its panel afresh. Whoever lays the chips
 * out owns them; a chip that goes takes its popover with it. GUI thread.
 */
class EvidenceChips : public QObject {
    Q_OBJECT

public:
    struct Actions {
        /// The request's own search, with its target as the question.
        std::function<void(const DetectedIntent&)> search;
        /// A search with the question edited in the panel.
        std::function<void(const DetectedIntent&, const QString& question)> searchWith;
        std::function<void(const QUuid& intentId)> dismiss;
        /// Opens Settings at a tab a failure names.
        std::function<void(const QString& tab)> openSettings;
    };
    /// The enabled action of an intent's kind, none when there is none.
    using ActionLookup = std::function<std::optional<ActionDefinition>(const QString& kind)>;

    /// Where questions go, as the panel names it; asked each time a panel opens.
    using ServiceHost = std::function<QString()>;

    /// The chips show the searches of `cart`'s session; the cart takes what a panel adds. Both must outlive the chips.
    EvidenceChips(ContextCart& cart, ActionLookup actions, Actions run, ServiceHost serviceHost,
                  QObject* parent = nullptr);

    /// A new chip for `intent`, a child of `parent`; none unless the intent's kind is an enabled search action.
    EvidenceChip* makeChip(const DetectedIntent& intent, QWidget* parent);

    /// The chips alive now, in the order they were made.
    QList<EvidenceChip*> chips() const;
    /// The request whose popover is open.
    std::optional<QUuid> presentedIntentId() const { return m_presented; }
    /// The panel of the open popover, if any.
    EvidencePanel* presentedPanel() const;

private:
    void refreshStates();
    void tapped(EvidenceChip* chip, const std::optional<EvidenceSearchState>& state);
    void present(const std::optional<QUuid>& intentId);
    EvidenceChip* chipOf(const QUuid& intentId) const;

    ContextCart& m_cart;
    SessionStore& m_session;
    ActionLookup m_actions;
    Actions m_run;
    ServiceHost m_serviceHost;
    QList<QPointer<EvidenceChip>> m_chips;
    std::optional<QUuid> m_presented;
    QPointer<Popover> m_popover;
    QPointer<EvidencePanel> m_panel;
};

} // namespace vantrel
