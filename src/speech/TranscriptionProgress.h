// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vantrel {

/// How far the transcription of an audio file has come.
struct TranscriptionProgress {
    double transcribedSeconds = 0; ///< of audio, from its start
    double durationSeconds = 0;    ///< of the whole file as its header states it; 0 when unknown

    bool operator==(const TranscriptionProgress&) const = default;
};

} // namespace vantrel
