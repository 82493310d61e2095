// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "session/SessionStore.h"
#include "speech/TranscriptionProgress.h"

#include <QString>

#include <optional>

namespace vantrel {

/// What the chip of a running import shows: how much of the file is transcribed and, once judged, the time left.
class ImportProgress {
public:
    /// The time left is judged only after this much work and this share of the audio: an earlier pace is noise.
    static constexpr double minSecondsToJudge = 10;
    static constexpr double minFractionToJudge = 0.02;

    /// The progress after `elapsedSeconds` of transcription; none while the file's length is unknown.
    static std::optional<SessionStore::FileImportProgress> of(const TranscriptionProgress& progress,
                                                              double elapsedSeconds);

    /// "Transcribing file…", then "Transcribing file… 37 %", then "… 37 % · about 12 min left".
    static QString chipText(const std::optional<SessionStore::FileImportProgress>& progress);
};

} // namespace vantrel
