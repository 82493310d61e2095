// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/WaveformStripGeometry.h"

#include <algorithm>

namespace vantrel::WaveformStripGeometry {

// Works out where the bars go from the size and samples alone, with barCount() limiting how many
// of the newest samples barRects() places. A width of 304 gives 48 bars.
int barCount(double width) {
    const auto n = static_cast<int>((width - 16) / barPitch); // truncated toward zero
    return n < 2 ? 1 : n;
}

QList<QRectF> barRects(const QList<double>& samples, double width, double height) {
    const qsizetype taken = std::min<qsizetype>(barCount(width), samples.size());
    QList<QRectF> rects;
    rects.reserve(taken);
    for (qsizetype j = 1; j <= taken; ++j) {
        // With five samples and room for three, this reads indices 2, 3 and 4 while k runs 3, 2,
        // 1. At height 36, a sample of 0.5 is 14 high with its top at 11.
        const double sample = samples[samples.size() - taken + j - 1];
        const auto k = double(taken - j + 1);
        const double barHeight = std::max((height - 8) * sample, minimumBarHeight);
        rects.append(QRectF(width - 8 - barPitch * k, height / 2 - barHeight / 2, barWidth, barHeight));
    }
    return rects;
}

bool showsBars(bool isRecording, const std::optional<QString>& pipelineStatus) {
    return isRecording || !pipelineStatus.has_value();
}

} // namespace vantrel::WaveformStripGeometry
