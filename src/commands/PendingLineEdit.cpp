// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/PendingLineEdit.h"

#include <utility>

namespace vantrel {

// Keeps a single offer together with the two callbacks that settle it, and lets at most one of
// them run. apply() and discard() take their callback out, let withdraw() clear the state and emit
// changed(), and only then call it. A callback therefore finds no offer pending and may hold a new
// one without losing it.
void PendingLineEdit::hold(Offer offer, std::function<void()> apply, std::function<void()> discard) {
    m_offer = std::move(offer);
    m_apply = std::move(apply);
    m_discard = std::move(discard);
    Q_EMIT changed();
}

void PendingLineEdit::apply() {
    if (!m_offer)
        return;
    // Taken out before withdraw(), which sets both callbacks to null.
    const std::function<void()> apply = std::exchange(m_apply, nullptr);
    withdraw();
    apply();
}

void PendingLineEdit::discard() {
    if (!m_offer)
        return;
    const std::function<void()> discard = std::exchange(m_discard, nullptr);
    withdraw();
    discard();
}

void PendingLineEdit::withdraw() {
    if (!m_offer)
        return;
    m_offer.reset();
    m_apply = nullptr;
    m_discard = nullptr;
    Q_EMIT changed();
}

} // namespace vantrel
