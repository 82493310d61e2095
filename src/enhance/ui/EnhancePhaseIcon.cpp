// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/ui/EnhancePhaseIcon.h"

#include "enhance/ui/EnhancePhaseGlyph.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace vantrel {

namespace {

// Paints a phase's symbol in a small fixed-size widget and animates it while the widget is shown.
// The layers are built once per phase and reused for each repaint. Showing the widget starts the
// clock and the frame timer, hiding it stops the timer, and each frame only asks for a repaint.
// Painting works out the position in the round from elapsed time, so late frames skip ahead
// instead of slowing the motion.
constexpr double dimmedLayerOpacity = 0.35;
constexpr double pulseLowOpacity = 0.4;

} // namespace

EnhancePhaseIcon::EnhancePhaseIcon(EnhancePhase phase, const QColor& tint, QWidget* parent)
    : QWidget(parent), m_phase(phase), m_tint(tint) {
    setFixedSize(16, 16);
    // Needs the fixed size set above, because rect() is the box the layers are scaled into.
    m_layers = EnhancePhaseGlyph::layers(m_phase, QRectF(rect()));
    connect(&m_frames, &FrameTimer::frame, this, qOverload<>(&QWidget::update));
}

void EnhancePhaseIcon::setPhase(EnhancePhase phase) {
    // Setting the same phase again must not throw the running round back to its start.
    if (phase == m_phase)
        return;
    m_phase = phase;
    m_layers = EnhancePhaseGlyph::layers(m_phase, QRectF(rect()));
    // While hidden, the timer stays off; showEvent starts it.
    if (isVisible())
        restartAnimation();
    update();
}

void EnhancePhaseIcon::setTint(const QColor& tint) {
    m_tint = tint;
    update();
}

double EnhancePhaseIcon::animationProgress() const {
    if (!isAnimating())
        return 0.0;
    const int cycleMs = EnhancePhaseGlyph::cycleMs(m_phase);
    // Stays in [0, 1): 2750 ms into a 2200 ms round gives 550 / 2200 = 0.25.
    return double(m_sinceRoundStarted.elapsed() % cycleMs) / cycleMs;
}

void EnhancePhaseIcon::restartAnimation() {
    m_sinceRoundStarted.start();
    m_frames.start();
}

void EnhancePhaseIcon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restartAnimation();
}

void EnhancePhaseIcon::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_frames.stop();
}

void EnhancePhaseIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_tint);
    const double progress = animationProgress();
    const QList<QPainterPath>& layers = m_layers;
    switch (EnhancePhaseGlyph::effect(m_phase)) {
    case EnhancePhaseGlyph::Effect::rotation:
        // Rotation is about the origin, so the centre is moved there and back.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(360 * progress);
        painter.translate(-width() / 2.0, -height() / 2.0);
        break;
    case EnhancePhaseGlyph::Effect::pulse:
        // Runs from 1 at progress 0 down to 0.4 at 0.5 and back, so rounds join without a jump.
        painter.setOpacity(pulseLowOpacity +
                           (1 - pulseLowOpacity) * (0.5 + 0.5 * std::cos(2 * std::numbers::pi * progress)));
        break;
    case EnhancePhaseGlyph::Effect::variableColour: {
        // One layer at a time is lit, front to back and round again.
        const int lit = std::min(int(progress * layers.size()), int(layers.size()) - 1);
        // With three layers, progress 0.5 lights index int(1.5) = 1.
        for (int i = 0; i < layers.size(); ++i) {
            painter.setOpacity(i == lit ? 1.0 : dimmedLayerOpacity);
            painter.drawPath(layers[i]);
        }
        return;
    }
    }
    for (const QPainterPath& layer : layers)
        painter.drawPath(layer);
}

} // namespace vantrel
