// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/ui/EnhanceProgressChip.h"

#include "platform/ui/BusySpinner.h"
#include "session/SessionStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <cmath>

namespace vantrel {

namespace {

// Shows a running enhance as either a bar or a spinner, next to one label. Session field changes
// and a repeating timer both lead to refresh(), which works out the whole display again from the
// session, the clock and the ceiling. The timer runs only while a timed estimate is on show; at
// other times session changes alone bring the chip up to date.
constexpr int barSteps = 1000;
constexpr int tickMs = 500;

} // namespace

EnhanceProgressChip::EnhanceProgressChip(SessionStore& session, double ceiling, const Clock& clock, QWidget* parent)
    : QWidget(parent), m_session(session), m_ceiling(ceiling), m_clock(clock) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setAlignment(Qt::AlignCenter);

    m_bar = new QProgressBar(this);
    m_bar->setRange(0, barSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedSize(90, 6);
    m_spinner = new BusySpinner(this);
    m_spinner->setFixedSize(24, 6);

    m_label = new QLabel(this);
    QFont font = m_label->font();
    font.setPointSizeF(12);
    font.setWeight(QFont::Medium);
    m_label->setFont(font);
    m_label->setForegroundRole(QPalette::PlaceholderText);

    row->addWidget(m_bar);
    row->addWidget(m_spinner);
    row->addWidget(m_label);

    m_tick.setObjectName(QStringLiteral("progressTick"));
    m_tick.setInterval(tickMs);
    m_tick.callOnTimeout(this, &EnhanceProgressChip::refresh);
    connect(&m_session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        using F = SessionStore::Field;
        if (field == F::isEnhancing || field == F::enhanceEstimateSeconds || field == F::enhanceGenerationStartedAt ||
            field == F::enhanceEstimateText || field == F::activeEnhanceProviderId)
            refresh();
    });
    // A run may already be under way when the chip is built, so the first state is read here, not
    // awaited from a signal.
    refresh();
}

void EnhanceProgressChip::refresh() {
    const bool enhancing = m_session.isEnhancing();
    if (parentWidget() || !enhancing) // never pops up as a window of its own before it is placed
        setVisible(enhancing);
    m_progress = EnhanceProgress::at(EnhanceProgress::Inputs::of(m_session), m_clock.now(), m_ceiling);
    m_bar->setVisible(m_progress.timed);
    m_spinner->setVisible(!m_progress.timed);
    // A fraction of 0.95 becomes 950 of the 1000 steps.
    m_bar->setValue(int(std::lround(m_progress.fraction * barSteps)));
    m_label->setText(m_progress.text);
    // Set only when it changes: a layout told its spacing lays itself and the window around it out again.
    if (const int spacing = m_progress.timed ? 8 : 6; layout()->spacing() != spacing)
        layout()->setSpacing(spacing);
    if (enhancing && m_progress.timed) {
        // Starting an active QTimer begins its interval again, so session changes arriving less
        // than 500 ms apart would keep putting the tick off.
        if (!m_tick.isActive())
            m_tick.start();
    } else {
        m_tick.stop();
    }
}

} // namespace vantrel
