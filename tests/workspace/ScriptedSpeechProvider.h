// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "speech/TranscriptionProvider.h"

#include <QList>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vantrel::test {

/**
 * A realtime stream whose events the test pushes. finish() behaves like a recogniser with audio still in
 * flight: the tail events arrive later, from the event loop, and only then does the stream close.
 * append() may come from a capture thread; read `received` once that thread is done.
 */
class ScriptedStream : public RealtimeTranscriptionHandle {
public:
    std::vector<float> received;
    std::optional<Error> appendFailure;
    QList<TranscriptionEvent> tailOnFinish;
    int finishCount = 0;
    /// Appends that came once finish() had been called: each one a buffer the stream must never see.
    std::atomic_int appendsAfterFinish = 0;

    Result<void> append(std::vector<float> samples, double sampleRate) override {
        std::lock_guard lock(m_mutex);
        if (finishCount > 0)
            ++appendsAfterFinish;
        if (sampleRate != 16000)
            return Error::failure(QStringLiteral("unexpected rate"));
        if (appendFailure)
            return *appendFailure;
        received.insert(received.end(), samples.begin(), samples.end());
        return {};
    }

    void finish() override {
        {
            std::lock_guard lock(m_mutex);
            if (finishCount++ > 0)
                return;
        }
        const EventQueue<TranscriptionEvent> queue = events();
        const QList<TranscriptionEvent> tail = tailOnFinish;
        // Delivered a few turns of the event loop later, as a worker thread would.
        QTimer::singleShot(20, [queue, tail] {
            for (const TranscriptionEvent& event : tail)
                queue.push(event);
            queue.close();
        });
    }

    void push(const TranscriptionEvent& event) { events().push(event); }

private:
    std::mutex m_mutex;
};

/// A provider that opens scripted streams, or fails to.
class ScriptedSpeechProvider : public TranscriptionProvider {
public:
    std::optional<Error> openFailure;
    QList<std::shared_ptr<ScriptedStream>> opened;
    /// What batch transcription of a file gives; `onBatch` runs first, then `onProgress` before each of
    /// `batchProgress` is reported (by word-by-word transcription too).
    Result<BatchTranscription> batchResult = Error::failure(QStringLiteral("no batch result scripted"));
    std::function<void()> onBatch;
    QList<TranscriptionProgress> batchProgress;
    std::function<void(const TranscriptionProgress&)> onProgress;
    /// What word-by-word transcription gives, and how many samples it was handed.
    Result<QList<TranscriptSegment>> wordsResult = Error::failure(QStringLiteral("no words scripted"));
    size_t wordSamples = 0;

    QString id() const override { return QStringLiteral("scripted"); }
    QString displayName() const override { return QStringLiteral("Scripted"); }
    TranscriptionCapabilities capabilities() const override { return {}; }

    void transcribe(const QString&, QObject* context, const CancelToken& token, BatchProgress progress,
                    BatchDone done) override {
        postTo(context, [this, token, progress, done] {
            if (onBatch)
                onBatch();
            if (reportProgress(token, progress))
                done(batchResult);
        });
    }

    void transcribeWords(std::vector<float> samples, QObject* context, const CancelToken& token, BatchProgress progress,
                         WordsDone done) override {
        wordSamples = samples.size();
        postTo(context, [this, token, progress, done] {
            if (reportProgress(token, progress))
                done(wordsResult);
        });
    }

    void startRealtime(QObject* context, RealtimeDone done) override {
        if (openFailure) {
            const Error failure = *openFailure;
            postTo(context, [done, failure] { done(failure); });
            return;
        }
        auto stream = std::make_shared<ScriptedStream>();
        opened.append(stream);
        postTo(context, [done, stream] { done(std::shared_ptr<RealtimeTranscriptionHandle>(stream)); });
    }

    std::shared_ptr<ScriptedStream> lastStream() const { return opened.isEmpty() ? nullptr : opened.last(); }

private:
    /// Reports the scripted progress; false once `token` is cancelled, when nothing more may answer.
    bool reportProgress(const CancelToken& token, const BatchProgress& progress) {
        for (const TranscriptionProgress& report : std::as_const(batchProgress)) {
            if (onProgress)
                onProgress(report);
            if (token.isCancelled())
                return false;
            if (progress)
                progress(report);
        }
        return !token.isCancelled();
    }
};

} // namespace vantrel::test
