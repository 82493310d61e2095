// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/RecordingStatusText.h"

#include "core/Format.h"

#include <QRegularExpression>

#include <cmath>

namespace vantrel {

std::optional<double> RecordingStatusText::elapsedSeconds(const QDateTime& now,
                                                          const std::optional<QDateTime>& startedAt,
                                                          const std::optional<double>& lastDuration) {
    if (startedAt)
        return double(startedAt->msecsTo(now)) / 1000.0;
    return lastDuration;
}

QString RecordingStatusText::formatElapsed(double seconds) {
    const auto whole = qint64(std::floor(seconds));
    return format::c("%lld:%02lld", qlonglong(whole / 60), qlonglong(whole % 60));
}

int RecordingStatusText::wordCount(const QString& text) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    return int(text.split(whitespace, Qt::SkipEmptyParts).size());
}

QString RecordingStatusText::wordText(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" word") : QStringLiteral(" words"));
}

} // namespace vantrel
