// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Clock.h"
#include "enhance/EnhanceProgress.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace vantrel {

class BusySpinner;
class SessionStore;

/**
 * The chip of a running enhance in the versions bar: a bar with the time left ("About 30 s left · Bedrock AU",
 * redrawn every 0.5 s) when the run has an estimate, otherwise a spinner with "Enhancing on OpenRouter…
 * (estimating…)". It follows the session's estimate fields by itself and is shown only while the session is
 * enhancing.
 */
class EnhanceProgressChip : public QWidget {
    Q_OBJECT

public:
    static constexpr double notePaneCeiling = 0.95;

    /// `ceiling`: the largest fraction the bar may show.
    explicit EnhanceProgressChip(SessionStore& session, double ceiling = notePaneCeiling,
                                 const Clock& clock = Clock::system(), QWidget* parent = nullptr);

    /// What the chip shows now.
    const EnhanceProgress& progress() const { return m_progress; }

    /// Reads the session and the time again (the chip does this on every change and tick).
    void refresh();

private:
    SessionStore& m_session;
    const double m_ceiling;
    const Clock& m_clock;
    EnhanceProgress m_progress;
    QTimer m_tick{this}; ///< a named child: a test waits for its tick rather than for a time
    QProgressBar* m_bar = nullptr;
    BusySpinner* m_spinner = nullptr;
    QLabel* m_label = nullptr;
};

} // namespace vantrel
