// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/MicCaretIndicator.h"

#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {

// Draws a microphone over a halo, both driven by one looping animation. Each animation value is
// stored in m_pulse and requests a repaint, and painting derives halo size, halo opacity and
// microphone scale from it. Showing the widget starts the loop and hiding it stops it, so a hidden
// marker requests no repaints.
const QColor markerRed(255, 59, 48);

qreal between(qreal from, qreal to, qreal phase) { return from + (to - from) * phase; }

} // namespace

MicCaretIndicator::MicCaretIndicator(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(20, 22);
    // Swell over 0.55 s, ease back over 0.55 s, forever.
    m_animation.setDuration(1100);
    m_animation.setLoopCount(-1);
    m_animation.setStartValue(0.0);
    m_animation.setKeyValueAt(0.5, 1.0);
    m_animation.setEndValue(0.0);
    // The curve eases the loop as a whole, not each half: a quarter of the way through, progress
    // is about 0.15 and the pulse about 0.29.
    m_animation.setEasingCurve(QEasingCurve::InOutSine);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_pulse = value.toReal();
        update();
    });
}

void MicCaretIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_animation.start();
}

void MicCaretIndicator::hideEvent(QHideEvent* event) {
    m_animation.stop();
    QWidget::hideEvent(event);
}

void MicCaretIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();

    QColor halo = markerRed;
    halo.setAlphaF(0.22f);
    // At width 20 the radius runs from 5.5 to 10.5.
    const qreal haloRadius = between(0.55, 1.05, m_pulse) * width() / 2.0;
    painter.setOpacity(between(0.0, 0.85, m_pulse));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(centre, haloRadius, haloRadius);

    // The microphone: a capsule on a cradle and a short stand, about 11 px tall.
    painter.setOpacity(1.0);
    // Moving the origin before scaling makes the microphone grow about the widget's centre.
    painter.translate(centre);
    const qreal scale = between(0.9, 1.1, m_pulse);
    painter.scale(scale, scale);
    painter.setBrush(markerRed);
    painter.drawRoundedRect(QRectF(-2.5, -6, 5, 8), 2.5, 2.5);
    QPen cradle(markerRed, 1.4);
    cradle.setCapStyle(Qt::RoundCap);
    painter.setPen(cradle);
    painter.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(-4.5, -1);
    arc.cubicTo(-4.5, 4.5, 4.5, 4.5, 4.5, -1);
    painter.drawPath(arc);
    // The stand starts where the cradle bottoms out, at y = 3.125.
    painter.drawLine(QPointF(0, 3.2), QPointF(0, 5.5));
}

} // namespace vantrel
