// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

/// Where the level strip draws its bars: pure layout, in device-independent pixels.
namespace vantrel::WaveformStripGeometry {

inline constexpr double stripHeight = 36;
inline constexpr double barWidth = 3;
inline constexpr double barPitch = 6; ///< from one bar's left edge to the next
inline constexpr double barCornerRadius = 1.5;
inline constexpr double minimumBarHeight = 4;

/// How many bars fit in `width`: ⌊(width − 16) ÷ 6⌋, and 1 when that is below 2.
int barCount(double width);

/**
 * One rectangle per drawn sample, oldest first: the newest `barCount(width)` samples, the newest bar's left edge
 * 14 from the right, older ones every 6 to the left, each (height − 8) × sample high (at least 4) and centred.
 */
QList<QRectF> barRects(const QList<double>& samples, double width, double height = stripHeight);

/// The strip shows bars while recording or when no workflow step is running; otherwise the step's status row.
bool showsBars(bool isRecording, const std::optional<QString>& pipelineStatus);

} // namespace vantrel::WaveformStripGeometry
