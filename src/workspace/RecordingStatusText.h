// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vantrel {

/// The control bar's status line: elapsed time of the recording and the word count of the note.
class RecordingStatusText {
public:
    /// Seconds since `startedAt` at `now` while recording. Else the length of what was heard: the last
    /// recording's length, and never less than the end of its last transcribed segment (`transcribedUntil`,
    /// 0 for none), since an imported file's duration is the time its transcription took. None without either.
    static std::optional<double> elapsedSeconds(const QDateTime& now, const std::optional<QDateTime>& startedAt,
                                                const std::optional<double>& lastDuration, double transcribedUntil = 0);
    /// "m:ss" from whole seconds; minutes are not wrapped into hours (75:03).
    static QString formatElapsed(double seconds);
    /// Pieces of `text` between whitespace, empty pieces dropped.
    static int wordCount(const QString& text);
    /// "1 word", "2 words".
    static QString wordText(int count);
};

} // namespace vantrel
