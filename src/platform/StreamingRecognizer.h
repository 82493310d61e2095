// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "core/SettingsKeys.h"
#include "platform/ParakeetModel.h"
#include "platform/RecognitionResult.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vantrel {

class AudioResampler;
class VoiceActivityDetector;

/// The window shape and pauses of StreamingRecognizer.
struct StreamingPolicy {
    // Tuned on the bench (random weights of the real model's size, a dictation of sentences with pauses): a
    // window is 1 s of left context, the 1 s chunk and 0.5 s of look-ahead, and the passes decode about 1.9 s
    // of audio per second of dictation, which one batch pass decodes once (silence is not decoded). A word
    // is confirmed 0.6 s (median) to 0.85 s (p95) of audio after its end, plus the pass's own time. A 1.2 s
    // chunk decoded only 5 % less but put the p95 at 1.45 s, as a word across a cut waits a whole chunk
    // more; each second of left context costs another second per second, and 0.5 s of look-ahead lets a
    // word's end be heard before its tokens are kept.
    double leftContext = 1.0;
    double chunk = 1.0;
    double lookAhead = 0.5;
    double pause = SettingsKeys::speechPauseSeconds.fallback; ///< silence that ends an utterance; the setting's default
    /// Once a silence has lasted this long, the speech before it is decoded (the silence heard as its
    /// look-ahead) and no chunk is decoded until the voice returns: a pause then confirms that pass's text at
    /// once, without a pass of its own over the silence. Shorter silences, as between words, would add
    /// passes; a longer one leaves the pass less time to finish before the pause is over.
    double settle = 0.2;
    double preRoll = 0.3; ///< audio kept before the detector's first voiced frame, which comes a little late
    /// When recognition lags by more than this, chunks grow to the waiting audio (up to `maxChunk`);
    /// otherwise every pass takes one chunk, so that the same audio always gives the same updates.
    double catchUp = 2.0;
    double maxChunk = 6.0;
    /// Audio waiting beyond this is skipped and reported: the machine cannot keep up.
    double maxBacklog = 60.0;
};

/**
 * Buffered streaming recognition. Audio arrives in chunks of any rate and is kept at 16 kHz; a worker thread
 * cuts it into utterances with the voice-activity detector and decodes each utterance in windows of a fixed
 * shape: left context, one new chunk, look-ahead. Only the tokens whose start frame falls in the chunk are
 * confirmed (never splitting a word, TokenSplit); the look-ahead's tokens are the partial. A pause of
 * `StreamingPolicy::pause` confirms everything pending at once, from the pass made when the silence settled,
 * and silence is not decoded at all.
 * Audio older than the left context is dropped, so memory stays flat however long the session.
 *
 * A failed pass is reported through `onFailure` and the next window retries its stretch; when that fails
 * too, the stretch is skipped and reported as a gap. Recognition carries on either way.
 *
 * Callbacks run on the worker thread. Times are seconds from the first appended sample.
 */
class StreamingRecognizer {
public:
    using Policy = StreamingPolicy;
    using UpdateHandler = std::function<void(const StreamingUpdate&)>;
    using FailureHandler = std::function<void(const Error&)>;
    /// The final text of the whole session: its confirmed updates joined.
    using FinishHandler = std::function<void(const QString& text)>;
    /// One recognition pass over 16 kHz samples starting at `startTime`; token times from the first sample.
    using Pass = std::function<Result<RecognitionResult>(const std::vector<float>& samples, double startTime,
                                                         const std::atomic_bool* abort)>;

    static Result<std::unique_ptr<StreamingRecognizer>> create(std::shared_ptr<const ParakeetModel> model,
                                                               UpdateHandler onUpdate, FailureHandler onFailure,
                                                               Policy policy = {});
    /// Over any pass, such as one that fails on purpose.
    static Result<std::unique_ptr<StreamingRecognizer>> create(Pass pass, UpdateHandler onUpdate,
                                                               FailureHandler onFailure, Policy policy = {});
    /// Stops the worker; unfinished recognition is aborted and reported nowhere.
    ~StreamingRecognizer();
    StreamingRecognizer(const StreamingRecognizer&) = delete;
    StreamingRecognizer& operator=(const StreamingRecognizer&) = delete;

    /// Queues mono samples at `sampleRate` Hz; ignored after finish().
    void append(const float* samples, size_t count, double sampleRate);
    /// Ends the session once: the worker recognises the rest, sends the last confirmed update, then `onFinished`.
    void finish(FinishHandler onFinished);

    /// 16 kHz samples held now, queued or in the decoding window.
    size_t heldSamples() const;
    /// Samples the worker has taken from the queue so far.
    size_t consumedSamples() const { return m_consumed.load(); }

private:
    StreamingRecognizer(Pass pass, std::unique_ptr<VoiceActivityDetector> detector, UpdateHandler onUpdate,
                        FailureHandler onFailure, Policy policy);

    /// Moves what the resampler holds back into m_incoming; the caller holds m_mutex.
    void flushResampler();
    void run();
    void take(std::vector<float> incoming);
    void advance(size_t end);
    /// One detector frame inside an utterance; `waiting` is the audio queued behind it, in seconds.
    void follow(double waiting);
    void startUtterance(size_t voiceAt);
    /// Confirms everything heard up to `end` (a pause, the finish).
    void endUtterance(size_t end);
    /// Decodes up to `end`; `flush` confirms everything heard. False when the pass gave no tokens.
    bool decode(size_t end, bool flush);
    Result<std::vector<TokenTiming>> runPass(size_t end);
    void reportGap(size_t from, size_t to);
    void confirm(std::vector<TokenTiming> tokens, size_t heardUpTo);
    void showPartial(const std::vector<TokenTiming>& tokens, size_t heardUpTo);
    void dropBefore(size_t sample);
    double seconds(size_t sample) const;

    Pass m_pass;
    std::unique_ptr<VoiceActivityDetector> m_detector;
    UpdateHandler m_onUpdate;
    FailureHandler m_onFailure;
    Policy m_policy;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<float> m_incoming;               // guarded by m_mutex: 16 kHz samples not yet taken by the worker
    std::unique_ptr<AudioResampler> m_resampler; // guarded by m_mutex: for chunks at another rate
    FinishHandler m_onFinished;                  // guarded by m_mutex
    bool m_finishing = false;                    // guarded by m_mutex
    std::atomic_bool m_stop = false;
    std::atomic<size_t> m_consumed = 0;
    std::atomic<size_t> m_windowSize = 0;

    // Worker thread only. Positions are sample indices from the session's first sample.
    std::vector<float> m_audio; // samples from m_audioStart on
    size_t m_audioStart = 0;
    size_t m_detected = 0;  // end of the audio the detector has judged
    size_t m_silentRun = 0; // unvoiced samples since the last voiced frame
    bool m_inUtterance = false;
    size_t m_decodedUpTo = 0;               // end of the last pass
    double m_confirmedUntil = 0;            // seconds: tokens starting before this are confirmed
    bool m_retrying = false;                // the last pass failed; the next one retries its stretch
    std::vector<TokenTiming> m_pending;     // tokens the last pass heard after the confirmed ones
    std::optional<size_t> m_decodedSilence; // start of the silence whose pass has run, while it lasts
    bool m_pendingIsWhole = false;          // ...and that pass succeeded: m_pending is everything said before it
    QString m_lastPartial;
    QString m_confirmedText;

    std::thread m_worker;
};

} // namespace vantrel
