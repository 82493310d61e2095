// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/AudioFileImport.h"

#include "core/Format.h"
#include "platform/AudioFileDecoder.h"
#include "session/SessionStore.h"
#include "workspace/ImportProgress.h"
#include "workspace/RecordingSession.h"
#include "workspace/SpeakerAttribution.h"
#include "workspace/SpeechProviderPreparation.h"

#include <QFileInfo>

namespace vantrel {

void AudioFileImport::start(const QString& filePath, Done done) {
    if (refuse(done))
        return;
    m_preparation.prepare([this, filePath, done = std::move(done)]() mutable {
        if (!m_preparation.provider()) {
            m_context.session.logDebugEvent(QStringLiteral("Import aborted: Parakeet provider unavailable"));
            if (done)
                done();
            return;
        }
        continueImport(filePath, std::move(done));
    });
}

bool AudioFileImport::refuse(const Done& done) {
    if (m_context.session.isRecording()) {
        m_context.session.logDebugEvent(QStringLiteral("Import aborted: stop recording first"));
        if (done)
            done();
        return true;
    }
    return m_recording.refuseWhileFinishing(QStringLiteral("import the file"), done);
}

void AudioFileImport::continueImport(const QString& filePath, Done done) {
    // The provider was prepared meanwhile: a recording may have begun, or be finishing, since the press.
    if (refuse(done))
        return;
    SessionStore& session = m_context.session;
    // The note on screen goes to the history first, as at quit; nothing is being finished, so the reset goes ahead.
    session.saveUnsavedNote();
    session.resetSession();
    // The import is the session's workflow until its snapshot is saved, so no other patient's session can
    // take its place meanwhile.
    const Task task = Task::start();
    session.setTask(SessionStore::Workflow::fileImport, task);
    session.setIsProcessing(true);
    const QString fileName = QFileInfo(filePath).fileName();
    session.setTranscriptionStatus(QStringLiteral("Transcribing ") + fileName);
    // A file name may name the patient: it stays in the in-app log.
    session.logDebugEvent(QStringLiteral("Importing audio file: ") + fileName, SessionStore::LogVisibility::inAppOnly);
    const QDateTime startedAt = m_context.services.clock->now();
    m_context.startMemoryPoll();
    // A cancelled import answers no more, so what it shows goes at the cancel.
    task.token().onCancel(&m_context.owner, [this] { endAfterCancel(); });
    m_attribution.loadIfNeeded([this, filePath, startedAt, task, done = std::move(done)]() mutable {
        ImportDone finished = [this, startedAt, task, done = std::move(done)](Result<double> outcome) {
            finish(startedAt, std::move(outcome));
            task.finish();
            if (done)
                done();
        };
        if (m_attribution.isReady())
            transcribeFileWithSpeakers(filePath, task.token(), std::move(finished));
        else
            transcribeFile(filePath, task.token(), std::move(finished));
    });
}

void AudioFileImport::transcribeFile(const QString& filePath, const CancelToken& token, ImportDone done) {
    auto transcribed = [this, done = std::move(done)](Result<BatchTranscription> transcription) {
        if (!transcription.ok()) {
            done(transcription.error());
            return;
        }
        SessionStore& session = m_context.session;
        const QList<TranscriptSegment>& segments = transcription.value().segments;
        double audioSeconds = 0;
        for (const TranscriptSegment& segment : segments)
            audioSeconds = std::max(audioSeconds, segment.endTime);
        if (!joinedTranscriptText(segments).trimmed().isEmpty()) {
            QList<TranscriptSegment> recorded = session.recordedSegments();
            for (const TranscriptSegment& segment : segments) {
                session.insertAtCursor(segment.text);
                recorded.append(segment);
            }
            session.setRecordedSegments(recorded);
        }
        done(audioSeconds);
    };
    m_preparation.provider()->transcribe(filePath, &m_context.owner, token, progressFromNow(), std::move(transcribed));
}

TranscriptionProvider::BatchProgress AudioFileImport::progressFromNow() {
    return [this, startedAt = m_context.services.clock->now()](const TranscriptionProgress& progress) {
        const double elapsed = secondsBetween(startedAt, m_context.services.clock->now());
        m_context.session.setFileImportProgress(ImportProgress::of(progress, elapsed));
    };
}

void AudioFileImport::transcribeFileWithSpeakers(const QString& filePath, const CancelToken& token, ImportDone done) {
    // Only audio short enough to attribute is decoded whole; a longer file takes the plain road, recognised
    // while it is decoded, so it is never held in memory at all.
    const double attributableSeconds =
        std::min(double(m_context.services.capturedAudioLimitSamples) / AudioFileDecoder::sampleRate,
                 AudioFileDecoder::defaultMaxDurationSeconds);
    runInBackground<Result<DecodedAudio>>(
        &m_context.owner, token,
        [filePath, attributableSeconds](const CancelToken& token) {
            return AudioFileDecoder::decode(filePath, token.flag(), attributableSeconds);
        },
        [this, filePath, token, done = std::move(done)](Result<DecodedAudio> audio) mutable {
            if (!audio.ok() && AudioFileDecoder::isTooLong(audio.error())) {
                m_attribution.reportSkipped();
                return transcribeFile(filePath, token, std::move(done));
            }
            if (!audio.ok())
                return done(audio.error());
            if (audio.value().samples.empty())
                return done(0.0);
            transcribeWords(std::move(audio).value().samples, token, std::move(done));
        });
}

void AudioFileImport::transcribeWords(std::vector<float> samples, const CancelToken& token, ImportDone done) {
    std::vector<float> forRecognition = samples; // the diariser hears the same audio afterwards
    m_preparation.provider()->transcribeWords(
        std::move(forRecognition), &m_context.owner, token, progressFromNow(),
        [this, token, samples = std::move(samples),
         done = std::move(done)](Result<QList<TranscriptSegment>> words) mutable {
            if (!words.ok())
                return done(words.error());
            if (words.value().isEmpty())
                return done(0.0);
            QStringList texts;
            for (const TranscriptSegment& word : words.value())
                texts.append(word.text);
            m_context.session.insertAtCursor(texts.join(QLatin1Char(' ')));
            m_context.session.setRecordedSegments(words.value());
            // The file is transcribed; the pace of recognition says nothing of the diarisation still to come.
            m_context.session.setFileImportProgress(SessionStore::FileImportProgress{1, std::nullopt});
            attributeSpeakers(std::move(samples), token, std::move(done));
        });
}

void AudioFileImport::attributeSpeakers(std::vector<float> samples, const CancelToken& token, ImportDone done) {
    const double audioSeconds = double(samples.size()) / AudioFileDecoder::sampleRate;
    m_attribution.run(
        std::move(samples), QStringLiteral("Diarizing imported audio"), token,
        [this, audioSeconds, done = std::move(done)](Result<int> speakers, double) {
            // A diarisation failure keeps the plain transcript and does not fail the import.
            if (!speakers.ok())
                m_context.session.logDebugEvent(QStringLiteral("File diarization failed — keeping plain transcript: ") +
                                                speakers.error().message);
            else
                m_context.session.logDebugEvent(QStringLiteral("File diarization done — ") +
                                                QString::number(speakers.value()) + QStringLiteral(" speaker(s)"));
            done(audioSeconds);
        });
}

void AudioFileImport::finish(const QDateTime& startedAt, Result<double> outcome) {
    SessionStore& session = m_context.session;
    if (!outcome.ok()) {
        session.setTranscriptionStatus(QStringLiteral("Import failed"));
        // The decoder's description names the file, which is patient data: it stays in the in-app log.
        session.logDebugEvent(QStringLiteral("Import failed: ") + outcome.error().message,
                              SessionStore::LogVisibility::inAppOnly);
        endProcessing();
        return;
    }
    if (session.transcriptText().trimmed().isEmpty()) {
        session.setTranscriptionStatus(QStringLiteral("No speech found in file"));
        session.logDebugEvent(QStringLiteral("Import produced no transcript"));
        endProcessing();
        return;
    }
    // For an import the duration is the processing time, and the factor is audio seconds per second of it.
    const double elapsed = secondsBetween(startedAt, m_context.services.clock->now());
    session.setRecordingDurationSeconds(elapsed);
    if (outcome.value() > 0)
        session.setImportedAudioSeconds(outcome.value());
    const QList<TranscriptSegment>& segments = session.recordedSegments();
    if (!segments.isEmpty() && elapsed > 0 && segments.last().endTime > 0)
        session.setRealtimeFactor(segments.last().endTime / elapsed);
    session.setTranscriptionStatus(QStringLiteral("Imported file transcribed"));
    session.logDebugEvent(QStringLiteral("Import complete in ") + format::c("%.2f", elapsed) + QStringLiteral(" s"));
    session.persistToHistory();
    endProcessing();
}

void AudioFileImport::endAfterCancel() {
    SessionStore& session = m_context.session;
    // Another import begun since owns the chip; a recording begun since keeps its memory poll. (An import that
    // had ended cleared all this itself.)
    if (session.task(SessionStore::Workflow::fileImport).isRunning())
        return;
    if (!session.isRecording())
        m_context.memoryPoll.stop();
    session.setFileImportProgress(std::nullopt);
    session.setIsProcessing(false);
}

void AudioFileImport::endProcessing() {
    m_context.memoryPoll.stop();
    m_context.session.setFileImportProgress(std::nullopt);
    m_context.session.setIsProcessing(false);
}

} // namespace vantrel
