// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "enhance/EnhancePhase.h"
#include "platform/ui/FrameTimer.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPainterPath>
#include <QWidget>

namespace vantrel {

/**
 * The animated symbol of the pipeline's current phase, 16 × 16: the level strip shows it in front of the
 * step text. A new phase replaces the symbol and starts its animation afresh; the animation runs while the
 * icon is shown, at `frameRate` frames a second.
 */
class EnhancePhaseIcon : public QWidget {
    Q_OBJECT

public:
    static constexpr int frameRate = 20;

    explicit EnhancePhaseIcon(EnhancePhase phase, const QColor& tint, QWidget* parent = nullptr);

    EnhancePhase phase() const { return m_phase; }
    void setPhase(EnhancePhase phase);
    QColor tint() const { return m_tint; }
    void setTint(const QColor& tint);

    /// Where the current round of the animation stands, 0 to 1.
    double animationProgress() const;
    bool isAnimating() const { return m_frames.isActive(); }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restartAnimation();

    EnhancePhase m_phase;
    QColor m_tint;
    QList<QPainterPath> m_layers; ///< the phase's glyph at the icon's fixed size, built once per phase
    FrameTimer m_frames{frameRate};
    QElapsedTimer m_sinceRoundStarted;
};

} // namespace vantrel
