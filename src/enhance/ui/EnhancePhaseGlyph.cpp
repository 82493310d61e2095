// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/ui/EnhancePhaseGlyph.h"

#include <QPainterPathStroker>
#include <QTransform>

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace vantrel {

namespace {

// Shapes are laid out on a 16 × 16 grid and scaled into the box.
constexpr double grid = 16;
// In grid units, so lines thicken with the box: 1.6 pixels in a 16-pixel box, 3.2 in a 32-pixel
// one.
constexpr double strokeWidth = 1.6;

// Turns lines into the filled area they cover, since layers are painted with a brush and no pen.
// An open path such as the tick would otherwise fill as the triangle between its ends.
QPainterPath stroked(const QPainterPath& outline) {
    QPainterPathStroker stroker;
    stroker.setWidth(strokeWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(outline);
}

QPainterPath cloud() {
    QPainterPath path;
    path.addEllipse(QRectF(1, 5, 6, 5));
    path.addEllipse(QRectF(4, 2, 7, 7));
    path.addEllipse(QRectF(9, 4.5, 6, 5.5));
    path.addRoundedRect(QRectF(3, 6.5, 10, 3.5), 1.5, 1.5);
    // The parts overlap, and a path's default odd-even fill would leave holes there; simplified()
    // merges them into one outline.
    return path.simplified();
}

// Y grows downwards: the down arrow has its tip at 15 and its head's ends at 12.5, the up arrow
// has them at 8 and 10.5.
QPainterPath arrow(bool down) {
    QPainterPath shaft;
    shaft.moveTo(8, down ? 8 : 15);
    shaft.lineTo(8, down ? 15 : 8);
    const double tip = down ? 15 : 8;
    const double back = down ? tip - 2.5 : tip + 2.5;
    shaft.moveTo(5.5, back);
    shaft.lineTo(8, tip);
    shaft.lineTo(10.5, back);
    return stroked(shaft);
}

// Only the rim is filled, which leaves the middle open for the check drawn as the next layer.
QPainterPath shield() {
    QPainterPath outline;
    outline.moveTo(8, 1.5);
    outline.lineTo(13.5, 3.5);
    outline.cubicTo(13.5, 9, 11.5, 12.5, 8, 14.5);
    outline.cubicTo(4.5, 12.5, 2.5, 9, 2.5, 3.5);
    outline.closeSubpath();
    return stroked(outline);
}

QPainterPath check() {
    QPainterPath tick;
    tick.moveTo(5.5, 8);
    tick.lineTo(7.3, 10);
    tick.lineTo(10.8, 5.8);
    return stroked(tick);
}

QPainterPath chip() {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.5, 1.5);
    // Each position gives four pins, one per side, starting on the body's edge: twelve in all.
    for (double at : {6.0, 8.0, 10.0}) {
        outline.moveTo(at, 1);
        outline.lineTo(at, 3.5);
        outline.moveTo(at, 12.5);
        outline.lineTo(at, 15);
        outline.moveTo(1, at);
        outline.lineTo(3.5, at);
        outline.moveTo(12.5, at);
        outline.lineTo(15, at);
    }
    QPainterPath core;
    core.addRect(QRectF(6, 6, 4, 4));
    // The core joins after stroking so that it stays a solid square; stroked with the rest, it
    // would also grow by half the line width.
    return stroked(outline).united(core);
}

QPainterPath sparkle(QPointF centre, double radius) {
    // A four-pointed star with concave sides.
    QPainterPath star;
    // Distance of the curves' control points from the centre on each axis; a smaller factor draws
    // the sides further in and makes the points thinner.
    const double waist = radius * 0.18;
    star.moveTo(centre.x(), centre.y() - radius);
    star.quadTo(centre.x() + waist, centre.y() - waist, centre.x() + radius, centre.y());
    star.quadTo(centre.x() + waist, centre.y() + waist, centre.x(), centre.y() + radius);
    star.quadTo(centre.x() - waist, centre.y() + waist, centre.x() - radius, centre.y());
    star.quadTo(centre.x() - waist, centre.y() - waist, centre.x(), centre.y() - radius);
    return star;
}

QPainterPath gear(QPointF centre, double outer, double inner, int teeth) {
    QPainterPath body;
    const double step = 2 * std::numbers::pi / teeth;
    for (int i = 0; i < teeth; ++i) {
        // Each tooth: out at the start of its step, back in halfway.
        const std::initializer_list<std::pair<double, double>> corners{
            {0.0, outer}, {0.35, outer}, {0.5, inner}, {0.85, inner}};
        // With 8 teeth a step is 45°: the tooth's top spans 0° to 15.75°, the gap's floor 22.5° to
        // 38.25°, and the slopes between them are the tooth's sides.
        for (const auto& [fraction, radius] : corners) {
            const double angle = (i + fraction) * step;
            const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
            if (i == 0 && fraction == 0.0)
                body.moveTo(point);
            else
                body.lineTo(point);
        }
    }
    // Joins the last gap's floor to the first tooth's top, the one side the loop does not draw.
    body.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(centre, inner * 0.4, inner * 0.4);
    return body.subtracted(hole);
}

// The order counts twice: later layers are painted over earlier ones, and the variable-colour
// effect lights them in this order.
QList<QPainterPath> gridLayers(EnhancePhase phase) {
    switch (phase) {
    case EnhancePhase::downloading:
        // The arrow is cut out of the cloud so that the layers do not overlap; otherwise the cloud
        // would show through the arrow while it is dimmed.
        return {cloud().subtracted(arrow(true)), arrow(true)};
    case EnhancePhase::uploading:
        return {cloud().subtracted(arrow(false)), arrow(false)};
    case EnhancePhase::verifying:
        return {shield(), check()};
    case EnhancePhase::preparing:
        return {chip()};
    case EnhancePhase::receiving:
        return {sparkle({6, 9}, 5.5), sparkle({12.5, 4}, 3), sparkle({12.5, 12.5}, 2.2)};
    case EnhancePhase::processing:
        return {gear({8, 8}, 7.5, 5.5, 8)};
    }
    return {};
}

} // namespace

EnhancePhaseGlyph::Effect EnhancePhaseGlyph::effect(EnhancePhase phase) {
    switch (phase) {
    case EnhancePhase::verifying:
    case EnhancePhase::preparing:
        return Effect::pulse;
    case EnhancePhase::processing:
        return Effect::rotation;
    case EnhancePhase::downloading:
    case EnhancePhase::uploading:
    case EnhancePhase::receiving:
        break;
    }
    return Effect::variableColour;
}

// Follows the effect rather than the phase, so phases that share an effect also keep the same
// pace.
int EnhancePhaseGlyph::cycleMs(EnhancePhase phase) {
    switch (effect(phase)) {
    case Effect::rotation:
        return 2200;
    case Effect::pulse:
        return 1000;
    case Effect::variableColour:
        break;
    }
    return 1200;
}

QList<QPainterPath> EnhancePhaseGlyph::layers(EnhancePhase phase, const QRectF& box) {
    QTransform toBox;
    // QTransform applies the call made last first: a point is scaled, then moved. For a 32 × 32
    // box at (10, 0), grid point (8, 8) becomes (16, 16), then (26, 16).
    toBox.translate(box.left(), box.top());
    toBox.scale(box.width() / grid, box.height() / grid);
    QList<QPainterPath> result;
    for (const QPainterPath& layer : gridLayers(phase))
        result.append(toBox.map(layer));
    return result;
}

} // namespace vantrel
