// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ui/EvidenceChips.h"

#include "evidence/ui/EvidenceChip.h"
#include "evidence/ui/EvidencePanel.h"
#include "session/SessionStore.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

/// The popover's frame: closes on a click outside, like any popup, and says so through `closed`. It sits at
/// its anchor, the chip, whatever size its content gives it.
class EvidencePopover : public QFrame {
public:
    EvidencePopover(QWidget* anchor, std::function<void()> closed)
        : QFrame(anchor, Qt::Popup), m_anchor(anchor), m_closed(std::move(closed)) {
        setFrameShape(QFrame::StyledPanel);
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Evidence"));
    }

    /// Closes without reporting it: the chips moved the popover themselves.
    void dismiss() {
        m_closed = {};
        close();
    }

    /// Above the anchor, its arrow edge at the bottom; below it when the screen has no room above. The side
    /// chosen stays while the popover grows and shrinks, unless it no longer fits there and the other side does.
    void place() {
        const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
        const QScreen* screen = QGuiApplication::screenAt(anchor.center());
        if (!screen)
            screen = m_anchor->screen();
        const int aboveTop = anchor.top() - height();
        const int belowTop = anchor.top() + anchor.height();
        QPoint at(anchor.left(), aboveTop);
        if (screen) {
            const QRect available = screen->availableGeometry();
            const bool fitsAbove = aboveTop >= available.top();
            const bool fitsBelow = belowTop + height() <= available.top() + available.height();
            if (m_below ? !fitsBelow && fitsAbove : !fitsAbove)
                m_below = !m_below;
            at.setY(m_below ? belowTop : aboveTop);
            // Shifted, not cut, where it does not fit: the top edge wins over the bottom one.
            at.setX(std::max(available.left(), std::min(at.x(), available.left() + available.width() - width())));
            at.setY(std::max(available.top(), std::min(at.y(), available.top() + available.height() - height())));
        }
        move(at);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        place();
    }

    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        if (m_closed)
            std::exchange(m_closed, {})();
    }

private:
    QWidget* m_anchor; ///< the parent: outlives the popover
    std::function<void()> m_closed;
    bool m_below = false;
};

} // namespace

EvidenceChips::EvidenceChips(SessionStore& session, ActionLookup actions, Actions run, ServiceHost serviceHost,
                             QObject* parent)
    : QObject(parent), m_session(session), m_actions(std::move(actions)), m_run(std::move(run)),
      m_serviceHost(std::move(serviceHost)) {
    connect(&m_session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        if (field == SessionStore::Field::evidenceSearches)
            refreshStates();
    });
}

EvidenceChip* EvidenceChips::makeChip(const DetectedIntent& intent, QWidget* parent) {
    const std::optional<ActionDefinition> action = m_actions(intent.kind);
    if (!action || action->type != ActionType::search)
        return nullptr;
    auto* chip = new EvidenceChip(intent, action->label, action->icon, parent);
    chip->setState(m_session.evidenceSearch(intent.id));
    connect(chip, &EvidenceChip::tapped, this,
            [this, chip](const std::optional<EvidenceSearchState>& state) { tapped(chip, state); });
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

void EvidenceChips::tapped(EvidenceChip* chip, const std::optional<EvidenceSearchState>& state) {
    if (!state)
        m_run.search(chip->intent());
    else if (state->kind != EvidenceSearchState::Kind::searching)
        present(chip->intent().id);
}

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

void EvidenceChips::present(const std::optional<QUuid>& intentId) {
    if (intentId && m_presented == intentId && m_popover)
        return; // already open: a new search's results keep it open
    if (m_popover)
        static_cast<EvidencePopover*>(m_popover.data())->dismiss();
    m_presented = intentId;
    EvidenceChip* chip = intentId ? chipOf(*intentId) : nullptr;
    if (!chip) {
        m_presented.reset();
        return;
    }
    const DetectedIntent intent = chip->intent();
    auto* popover = new EvidencePopover(chip, [this] { m_presented.reset(); });
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    // The panel's height follows its content (a new state's widgets show at the next turn): the popover
    // follows the panel, growing and shrinking with it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_panel = new EvidencePanel(
        intent, m_session, [this, intent](const QString& question) { m_run.searchWith(intent, question); },
        m_serviceHost(), popover);
    layout->addWidget(m_panel);
    connect(m_panel, &EvidencePanel::settingsTabRequested, this, [this, popover](const QString& tab) {
        popover->close();
        if (m_run.openSettings)
            m_run.openSettings(tab);
    });
    popover->adjustSize();
    popover->place();
    m_popover = popover;
    popover->show();
}

} // namespace vantrel
