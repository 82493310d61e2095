// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace vantrel {

/// A whole recording as the recogniser takes it: mono 32-bit float samples at 16 kHz.
struct DecodedAudio {
    std::vector<float> samples;
    double durationSeconds = 0; ///< of the decoded samples
};

/**
 * Opens a recording of any common format (WAV, FLAC, MP3, M4A/AAC, OGG/Opus, …) with FFmpeg and decodes its
 * best audio stream: channels mixed to their mean, resampled to 16 kHz. Only local files are read.
 *
 * Blocking and CPU-heavy: call it off the GUI thread. Thread-safe (no shared state).
 */
class AudioFileDecoder {
public:
    static constexpr int sampleRate = 16000;
    /// The longest recording decoded: four hours, 920 MB of samples.
    static constexpr double defaultMaxDurationSeconds = 4 * 3600;

    /**
     * The decoded recording, or a failure whose message names the file (missing, a folder or other non-file,
     * not audio, damaged, no audio stream, an implausible header, longer than `maxDurationSeconds`, nothing
     * decodable). A header that states too long a duration is refused before anything is decoded; a stream
     * that grows past the bound while decoding stops there. A stream whose sample rate or channel count
     * changes part-way (concatenated or chained files) is converted piece by piece. Damaged packets inside an
     * otherwise readable stream are skipped. When `cancelled` is set while it runs, the result is
     * Error::cancelled().
     */
    static Result<DecodedAudio> decode(const QString& filePath, const std::atomic_bool* cancelled = nullptr,
                                       double maxDurationSeconds = defaultMaxDurationSeconds);

    /// True for the failure of a recording longer than the `maxDurationSeconds` it was decoded with.
    static bool isTooLong(const Error& error);

    /// Takes each piece of decoded samples; a failure stops the decoding and becomes its result.
    using PieceSink = std::function<Result<void>(const float* samples, size_t count)>;
    /// Takes the duration the file's header states, in seconds; 0 when it states none.
    using HeaderSink = std::function<void(double statedSeconds)>;
    /**
     * As decode(), but hands the samples to `sink` in pieces of `pieceSamples` (the last one shorter) as they
     * are decoded, so a long recording is never held whole. `header`, when given, runs once the header has
     * been accepted, before the first piece. The result is the decoded duration in seconds.
     */
    static Result<double> decodeInPieces(const QString& filePath, size_t pieceSamples, const PieceSink& sink,
                                         const std::atomic_bool* cancelled = nullptr,
                                         double maxDurationSeconds = defaultMaxDurationSeconds,
                                         const HeaderSink& header = {});
};

} // namespace vantrel
