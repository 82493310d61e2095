// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/ParakeetProvider.h"

#include "core/Log.h"
#include "platform/AudioFileDecoder.h"
#include "platform/ParakeetRecognizer.h"
#include "speech/ParakeetStreamHandle.h"
#include "speech/TranscriptionError.h"
#include "speech/WordSegments.h"

#include <algorithm>

namespace vantrel {

namespace {

// Turns recorded or live audio into text with one loaded model that the calls share. create() has
// a loader obtain the model and builds the provider only when that succeeds. The two batch methods
// work in the background, each with a recogniser of its own: they append the audio piece by piece,
// report progress after each piece and get the result from finish(). Live sessions are handed to
// ParakeetStreamHandle. Failures travel back as Result values, and the token's flag carries a
// cancellation into the running work.
const QString component = QStringLiteral("ParakeetProvider");

/// Audio is handed to the recogniser in pieces this long, so progress can be told as its passes complete.
const size_t pieceSamples = size_t(30 * AudioFileDecoder::sampleRate);

} // namespace

// The provider comes only from a successful load, so the other methods use m_model without asking
// whether it is there. `streaming` waits in the callback until then.
void ParakeetProvider::create(const ModelLoader& loader, ModelProgress progress, QObject* context,
                              const CancelToken& token, ProviderDone done, StreamingRecognizer::Policy streaming) {
    log::printComponentLine(component, QStringLiteral("downloading/loading Parakeet TDT v3\u2026"));
    loader(std::move(progress), context, token,
           [done = std::move(done), streaming](Result<std::shared_ptr<const ParakeetModel>> model) {
               if (!model) {
                   // Passed on unwrapped, so that the caller can tell a cancellation from a failed
                   // load.
                   if (model.error().isCancellation())
                       return done(model.error());
                   const QString description = model.error().message;
                   log::printComponentLine(component, QStringLiteral("model load failed \u2014 ") + description);
                   return done(TranscriptionError::modelLoadFailed(description).toError());
               }
               log::printComponentLine(component, QStringLiteral("model ready"));
               done(std::shared_ptr<ParakeetProvider>(new ParakeetProvider(model.value(), streaming)));
           });
}

TranscriptionCapabilities ParakeetProvider::capabilities() const {
    return {.supportsRealtime = true,
            .supportsVAD = false,
            .supportsDiarization = false,
            .supportsTimestamps = true,
            .supportsConfidence = true,
            .languages = {QStringLiteral("en")}};
}

// The decoder drives the recogniser: it calls back with each piece, and the piece is appended
// before more is decoded. The job captures the model and the id but not the provider, so it can go
// on after the provider has been released.
void ParakeetProvider::transcribe(const QString& filePath, QObject* context, const CancelToken& token,
                                  BatchProgress progress, BatchDone done) {
    const ProgressRelay<TranscriptionProgress> relay(context, token, std::move(progress));
    runInBackground<Result<BatchTranscription>>(
        context, token,
        [model = m_model, filePath, providerId = id(), relay](const CancelToken& token) -> Result<BatchTranscription> {
            auto recognizer = ParakeetRecognizer::create(model);
            if (!recognizer)
                return recognizer.error();
            // Recognised while it is decoded: an hours-long file is never held whole.
            ParakeetRecognizer::InPieces recognition(*recognizer.value());
            // Written by the duration callback and read by the piece callback. Both hold it by
            // reference, so they are valid only during the decodeInPieces() call. Until a duration
            // is stated, progress is reported with a total of 0.
            double statedSeconds = 0;
            auto decoded = AudioFileDecoder::decodeInPieces(
                filePath, pieceSamples,
                [&](const float* samples, size_t count) {
                    Result<void> appended = recognition.append(samples, count, token.flag());
                    // Only an accepted piece reports progress; a failure goes back to the decoder
                    // as the callback's result.
                    if (appended)
                        relay.report({recognition.recognizedSeconds(), statedSeconds});
                    return appended;
                },
                token.flag(), AudioFileDecoder::defaultMaxDurationSeconds,
                [&](double seconds) {
                    statedSeconds = seconds;
                    relay.report({0, seconds});
                });
            if (!decoded)
                return decoded.error();
            // Must follow the last piece: the text, duration and confidence below come from this
            // result.
            auto result = recognition.finish(token.flag());
            if (!result)
                return result.error();
            // The header's duration may have been an estimate: the whole is what was decoded.
            relay.report({result.value().duration, result.value().duration}, true);
            TranscriptSegment segment;
            segment.text = result.value().text;
            segment.endTime = result.value().duration;
            segment.confidence = double(result.value().confidence);
            return BatchTranscription{{segment}, QStringLiteral("en"), providerId};
        },
        std::move(done));
}

// Works like transcribe() on samples already in memory, so the total length is known before the
// first piece. The samples are moved into the job, which owns them from then on.
void ParakeetProvider::transcribeWords(std::vector<float> samples, QObject* context, const CancelToken& token,
                                       BatchProgress progress, WordsDone done) {
    const ProgressRelay<TranscriptionProgress> relay(context, token, std::move(progress));
    runInBackground<Result<QList<TranscriptSegment>>>(
        context, token,
        [model = m_model, samples = std::move(samples),
         relay](const CancelToken& token) -> Result<QList<TranscriptSegment>> {
            auto recognizer = ParakeetRecognizer::create(model);
            if (!recognizer)
                return recognizer.error();
            ParakeetRecognizer::InPieces recognition(*recognizer.value());
            // For example, 480,000 samples at 16,000 Hz are 30 seconds.
            const double seconds = double(samples.size()) / ParakeetRecognizer::sampleRate;
            relay.report({0, seconds});
            for (size_t start = 0; start < samples.size(); start += pieceSamples) {
                // The last piece may be shorter, and without the limit it would read past the end.
                // With pieces of 480,000, a recording of 1,120,000 samples is appended as 480,000,
                // 480,000 and 160,000. Empty input skips the loop and goes straight to finish().
                const size_t count = std::min(pieceSamples, samples.size() - start);
                if (Result<void> appended = recognition.append(samples.data() + start, count, token.flag()); !appended)
                    return appended.error();
                relay.report({recognition.recognizedSeconds(), seconds});
            }
            auto result = recognition.finish(token.flag());
            if (!result)
                return result.error();
            // Reports the full length once more, so that progress ends complete whatever
            // recognizedSeconds() gave last.
            relay.report({seconds, seconds}, true);
            return wordSegments(result.value().tokens);
        },
        std::move(done));
}

// The stream is opened on the calling thread, while the handle or the error reaches `done` through
// `context`.
void ParakeetProvider::startRealtime(QObject* context, RealtimeDone done) {
    auto handle = ParakeetStreamHandle::open(m_model, m_streaming);
    postTo(context, [done = std::move(done), handle = std::move(handle)]() {
        if (!handle)
            return done(handle.error());
        done(std::shared_ptr<RealtimeTranscriptionHandle>(handle.value()));
    });
}

} // namespace vantrel
