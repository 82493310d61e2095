// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "speech/BatchTranscription.h"
#include "speech/RealtimeTranscriptionHandle.h"
#include "speech/TranscriptionCapabilities.h"
#include "speech/TranscriptionProgress.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel {

/**
 * The contract of a speech-recognition engine: its identity and capabilities, batch transcription of a whole
 * audio file or of samples word by word, and streaming sessions.
 *
 * The asynchronous operations take a context object: their callback runs later on that object's thread (never
 * from inside the call), and not at all when the context is destroyed first. Errors are TranscriptionError
 * values (as Error), or the failure of the audio file or engine underneath, unchanged.
 */
class TranscriptionProvider {
public:
    using BatchDone = std::function<void(Result<BatchTranscription>)>;
    using BatchProgress = std::function<void(const TranscriptionProgress&)>;
    using RealtimeDone = std::function<void(Result<std::shared_ptr<RealtimeTranscriptionHandle>>)>;
    using WordsDone = std::function<void(Result<QList<TranscriptSegment>>)>;

    virtual ~TranscriptionProvider();

    /// Stable identifier, lower-case words joined by hyphens.
    virtual QString id() const = 0;
    /// The engine's name for people.
    virtual QString displayName() const = 0;
    virtual TranscriptionCapabilities capabilities() const = 0;

    /**
     * Opens, converts and recognises the audio file at `filePath` as a whole, off the calling thread.
     * `progress` (may be empty) runs on the context's thread as the work goes on, about ten times a second at
     * most, never after `done`; before a transcription that succeeds, the last report covers the whole file.
     * Neither runs once `token` is cancelled.
     */
    virtual void transcribe(const QString& filePath, QObject* context, const CancelToken& token, BatchProgress progress,
                            BatchDone done) = 0;

    /**
     * Recognises mono 16 kHz samples into one segment per word (for speaker attribution), off the calling
     * thread. `progress` reports as transcribe()'s does, the whole being the samples' duration.
     */
    virtual void transcribeWords(std::vector<float> samples, QObject* context, const CancelToken& token,
                                 BatchProgress progress, WordsDone done) = 0;

    /// Opens one streaming session.
    virtual void startRealtime(QObject* context, RealtimeDone done) = 0;

protected:
    TranscriptionProvider() = default;
};

} // namespace vantrel
