// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vantrel {

/// The control bar's status line: elapsed time of the recording and the word count of the note.
class RecordingStatusText {
public:
    /// Seconds since `startedAt` at `now` while recording, else the last recording's length (maybe none).
    static std::optional<double> elapsedSeconds(const QDateTime& now, const std::optional<QDateTime>& startedAt,
                                                const std::optional<double>& lastDuration);
    /// "m:ss" from whole seconds; minutes are not wrapped into hours (75:03).
    static QString formatElapsed(double seconds);
    /// Pieces of `text` between whitespace, empty pieces dropped.
    static int wordCount(const QString& text);
    /// "1 word", "2 words".
    static QString wordText(int count);
};

} // namespace vantrel
