// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/RecordingStatusText.h"

#include "core/Format.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vantrel {

// Works out the figures and wording of a recording's status line from values the caller passes in,
// clock included, and keeps no state between calls.
std::optional<double> RecordingStatusText::elapsedSeconds(const QDateTime& now,
                                                          const std::optional<QDateTime>& startedAt,
                                                          const std::optional<double>& lastDuration,
                                                          double transcribedUntil) {
    if (startedAt)
        return double(startedAt->msecsTo(now)) / 1000.0;
    if (transcribedUntil > 0)
        return std::max(lastDuration.value_or(0), transcribedUntil);
    return lastDuration;
}

QString RecordingStatusText::formatElapsed(double seconds) {
    // Fractions are dropped, not rounded: 59.9 gives 0:59, and 4503 gives 75:03.
    const auto whole = qint64(std::floor(seconds));
    return format::c("%lld:%02lld", qlonglong(whole / 60), qlonglong(whole % 60));
}

int RecordingStatusText::wordCount(const QString& text) {
    // One pass without building the pieces: a long note is thousands of lines.
    int words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        // A word counts at its first character, when the one before was whitespace or the text's
        // start, so runs of spaces add nothing: " a  bc " gives 2.
        words += int(!space && !inWord);
        inWord = !space;
    }
    return words;
}

QString RecordingStatusText::wordText(int count) {
    // Only exactly 1 takes the singular, so zero reads "0 words".
    return QLocale().toString(count) + (count == 1 ? QStringLiteral(" word") : QStringLiteral(" words"));
}

} // namespace vantrel
