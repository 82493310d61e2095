// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/TranscriptionProvider.h"
#include "workspace/DictationContext.h"

#include <vector>

namespace vantrel {

class RecordingSession;
class SpeakerAttribution;
class SpeechProviderPreparation;

/**
 * The transcription of an imported audio file into a fresh session, saved to the history; the session's
 * fileImport workflow until then. With speaker attribution on, the words are also attributed to speakers.
 */
class AudioFileImport {
public:
    using Done = DictationServices::Done;

    /// The parts it drives are not owned and outlive it; `recording` says whether a Stop is being finished.
    AudioFileImport(const DictationContext& context, SpeechProviderPreparation& preparation,
                    SpeakerAttribution& attribution, RecordingSession& recording)
        : m_context(context), m_preparation(preparation), m_attribution(attribution), m_recording(recording) {}

    /// Refused while recording and while earlier work is finishing; `done` runs once the import has ended.
    void start(const QString& filePath, Done done);

private:
    /// The audio's length in seconds once it is transcribed (0 for a file without any).
    using ImportDone = std::function<void(Result<double>)>;

    bool refuse(const Done& done);
    void continueImport(const QString& filePath, Done done);
    void transcribeFile(const QString& filePath, const CancelToken& token, ImportDone done);
    void transcribeFileWithSpeakers(const QString& filePath, const CancelToken& token, ImportDone done);
    void transcribeWords(std::vector<float> samples, const CancelToken& token, ImportDone done);
    void attributeSpeakers(std::vector<float> samples, const CancelToken& token, ImportDone done);
    /// Shows the recognition's reports on the chip, its time left judged from the pace since this call.
    TranscriptionProvider::BatchProgress progressFromNow();
    void finish(const QDateTime& startedAt, Result<double> outcome);
    void endProcessing();
    void endAfterCancel();

    DictationContext m_context;
    SpeechProviderPreparation& m_preparation;
    SpeakerAttribution& m_attribution;
    RecordingSession& m_recording;
};

} // namespace vantrel
