// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ui/EvidenceChips.h"

#include "evidence/ContextCart.h"
#include "evidence/ui/EvidenceChip.h"
#include "evidence/ui/EvidencePanel.h"
#include "platform/ui/Popover.h"
#include "session/SessionStore.h"

#include <QVBoxLayout>

#include <utility>

namespace vantrel {

// The signal names a field and not a request, so refreshStates() compares each living chip with
// the session.
EvidenceChips::EvidenceChips(ContextCart& cart, ActionLookup actions, Actions run, ServiceHost serviceHost,
                             QObject* parent)
    : QObject(parent), m_cart(cart), m_session(cart.session()), m_actions(std::move(actions)), m_run(std::move(run)),
      m_serviceHost(std::move(serviceHost)) {
    connect(&m_session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        if (field == SessionStore::Field::evidenceSearches)
            refreshStates();
    });
}

// Callers must be ready for a null result, which means the request gets no chip.
EvidenceChip* EvidenceChips::makeChip(const DetectedIntent& intent, QWidget* parent) {
    const std::optional<ActionDefinition> action = m_actions(intent.kind);
    if (!action || action->type != ActionType::search)
        return nullptr;
    auto* chip = new EvidenceChip(intent, action->label, action->icon, parent);
    // A chip made while its search runs or after it has ended shows that at once. As this bypasses
    // refreshStates(), a finished search doesn't open its panel just because the chip was made
    // again.
    chip->setState(m_session.evidenceSearch(intent.id));
    connect(chip, &EvidenceChip::tapped, this,
            [this, chip](const std::optional<EvidenceSearchState>& state) { tapped(chip, state); });
    // The popover is closed first, because dismissing may delete the chip it belongs to. The id is
    // copied, as `intent` belongs to the caller.
    connect(chip, &EvidenceChip::dismissRequested, this, [this, id = intent.id] {
        if (m_presented == id)
            present(std::nullopt);
        m_run.dismiss(id);
    });
    // The popover, a child of the chip, is gone with it.
    connect(chip, &QObject::destroyed, this, [this, id = intent.id] {
        if (m_presented == id)
            m_presented.reset();
    });
    // Drops the null entries of deleted chips, so the list doesn't grow each time a row is
    // rebuilt.
    m_chips.removeIf([](const QPointer<EvidenceChip>& alive) { return alive.isNull(); });
    m_chips.append(chip);
    return chip;
}

QList<EvidenceChip*> EvidenceChips::chips() const {
    // Chips their owner deleted leave null pointers behind: skipped here.
    QList<EvidenceChip*> alive;
    for (const QPointer<EvidenceChip>& chip : m_chips)
        if (chip)
            alive.append(chip);
    return alive;
}

EvidenceChip* EvidenceChips::chipOf(const QUuid& intentId) const {
    for (EvidenceChip* chip : chips())
        if (chip->intent().id == intentId)
            return chip;
    return nullptr;
}

EvidencePanel* EvidenceChips::presentedPanel() const { return m_popover ? m_panel.data() : nullptr; }

// No state means no search yet, so one is started. Results and failures both open the panel, and a
// tap during a search does nothing.
void EvidenceChips::tapped(EvidenceChip* chip, const std::optional<EvidenceSearchState>& state) {
    if (!state)
        m_run.search(chip->intent());
    else if (state->kind != EvidenceSearchState::Kind::searching)
        present(chip->intent().id);
}

// The old state is read from the chip before it is overwritten, since that comparison decides
// about the panel. Searching to results or to a failure opens it; no state to a failure, or
// searching to no state, does not.
void EvidenceChips::refreshStates() {
    for (EvidenceChip* chip : chips()) {
        const std::optional<EvidenceSearchState> previous = chip->state();
        const std::optional<EvidenceSearchState> current = m_session.evidenceSearch(chip->intent().id);
        if (previous == current)
            continue;
        chip->setState(current);
        // A search that ends opens its panel; failures set without a search wait for the next tap.
        const bool ended = previous && previous->kind == EvidenceSearchState::Kind::searching && current &&
                           current->kind != EvidenceSearchState::Kind::searching;
        if (ended)
            present(chip->intent().id);
    }
}

// The one place that opens, moves or closes the popover; no id just closes it. Closing comes
// before m_presented takes the new id, so at most one popover is open.
void EvidenceChips::present(const std::optional<QUuid>& intentId) {
    if (intentId && m_presented == intentId && m_popover)
        return; // already open: a new search's results keep it open
    if (m_popover) {
        // Closed without reporting it: the chips moved the popover themselves.
        m_popover->disconnect(this);
        m_popover->close();
    }
    m_presented = intentId;
    EvidenceChip* chip = intentId ? chipOf(*intentId) : nullptr;
    // With no id, or no living chip for it, nothing is open and m_presented must say so.
    if (!chip) {
        m_presented.reset();
        return;
    }
    // A copy for the panel's search callback, which may run long after this call.
    const DetectedIntent intent = chip->intent();
    // A child of the chip, it goes with it.
    auto* popover = new Popover(Popover::widthFor(EvidencePanel::panelWidth), chip);
    // Closing deletes the popover and the panel inside it, and the QPointer members then turn null
    // by themselves.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setWindowTitle(QStringLiteral("Evidence"));
    connect(popover, &Popover::closed, this, [this] { m_presented.reset(); });
    auto* layout = new QVBoxLayout(popover->content());
    layout->setContentsMargins(0, 0, 0, 0);
    // A search started from the panel leaves the popover up: when it ends, present() gets the same
    // id and returns early.
    m_panel = new EvidencePanel(
        intent, m_cart, [this, intent](const QString& question) { m_run.searchWith(intent, question); },
        m_serviceHost(), popover->content());
    layout->addWidget(m_panel);
    // Closing runs the closed handler, which resets m_presented. Deletion on close is deferred, so
    // the panel whose signal is being handled still exists when the tab is passed on. openSettings
    // may be left unset; the other actions are called without a check and must be set.
    connect(m_panel, &EvidencePanel::settingsTabRequested, this, [this, popover](const QString& tab) {
        popover->close();
        if (m_run.openSettings)
            m_run.openSettings(tab);
    });
    m_popover = popover;
    // Above the chip, its arrow on the chip's top edge; below it when the screen has no room above.
    popover->showBeside(chip, FloatingPlacement::Side::above, FloatingPlacement::Align::leftEdges);
}

} // namespace vantrel
