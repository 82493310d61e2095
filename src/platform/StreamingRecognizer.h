// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "platform/ParakeetModel.h"
#include "platform/RecognitionResult.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel {

class AudioResampler;
class ParakeetRecognizer;

/**
 * Sliding-window streaming recognition. Audio arrives in chunks of any rate and is kept at 16 kHz; a worker
 * thread recognises the unconfirmed stretch every `hop` seconds of new audio.
 * Tokens that end more than `rightContext` seconds before the newest audio, up to a word boundary, are
 * confirmed: they are reported once as a confirmed update and later passes start after them, so confirmed
 * text never changes. The rest is reported as a partial update whenever it changes. finish() recognises what
 * is left and confirms all of it.
 *
 * Callbacks run on the worker thread. Times are seconds from the first appended sample.
 */
class StreamingRecognizer {
public:
    struct Policy {
        double hop = 0.5;
        double rightContext = 1.2;
        double maxWindow = 10.0;
        /// When recognition lags by more than this, the next pass takes all waiting audio at once; otherwise
        /// each pass advances by one hop, so that the same audio always gives the same updates.
        double catchUp = 3.0;
    };
    using UpdateHandler = std::function<void(const StreamingUpdate&)>;
    /// The final text of the whole session (its confirmed updates joined), or why finishing failed.
    using FinishHandler = std::function<void(Result<QString>)>;

    static Result<std::unique_ptr<StreamingRecognizer>> create(std::shared_ptr<const ParakeetModel> model,
                                                               UpdateHandler onUpdate, Policy policy);
    static Result<std::unique_ptr<StreamingRecognizer>> create(std::shared_ptr<const ParakeetModel> model,
                                                               UpdateHandler onUpdate) {
        return create(std::move(model), std::move(onUpdate), Policy());
    }
    /// Stops the worker; unfinished recognition is aborted and reported nowhere.
    ~StreamingRecognizer();
    StreamingRecognizer(const StreamingRecognizer&) = delete;
    StreamingRecognizer& operator=(const StreamingRecognizer&) = delete;

    /// Queues mono samples at `sampleRate` Hz; ignored after finish().
    void append(const float* samples, size_t count, double sampleRate);
    /// Ends the session once: the worker recognises the rest, sends the last confirmed update, then `onFinished`.
    void finish(FinishHandler onFinished);

private:
    StreamingRecognizer(std::unique_ptr<ParakeetRecognizer> recognizer, UpdateHandler onUpdate, Policy policy);

    /// Moves what the resampler holds back into m_incoming; the caller holds m_mutex.
    void flushResampler();
    void run();
    Result<void> recognizeWindow(size_t end, bool finishing);
    void confirm(std::vector<TokenTiming> tokens, double resumeAt);

    std::unique_ptr<ParakeetRecognizer> m_recognizer;
    UpdateHandler m_onUpdate;
    Policy m_policy;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<float> m_incoming;  // guarded by m_mutex: 16 kHz samples not yet moved to m_audio
    std::unique_ptr<AudioResampler> m_resampler; // guarded by m_mutex: for chunks at another rate
    FinishHandler m_onFinished;     // guarded by m_mutex
    bool m_finishing = false;       // guarded by m_mutex
    std::atomic_bool m_stop = false;

    // Worker thread only.
    std::vector<float> m_audio;    // the whole session at 16 kHz
    size_t m_windowStart = 0;      // first sample not covered by confirmed text
    size_t m_recognizedUpTo = 0;   // end of the last pass
    QString m_lastPartial;
    QString m_confirmedText;

    std::thread m_worker;
};

} // namespace vantrel
