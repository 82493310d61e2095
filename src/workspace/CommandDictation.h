// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/TranscriptionEvent.h"
#include "workspace/DictationContext.h"

namespace vantrel {

class MicrophoneStream;
class SpeechProviderPreparation;

/// Dictation into the note-command terminal: what is heard is written to the command line, never the note.
class CommandDictation {
public:
    using Done = DictationServices::Done;

    /// The parts it drives are not owned and outlive it.
    CommandDictation(const DictationContext& context, SpeechProviderPreparation& preparation, MicrophoneStream& stream)
        : m_context(context), m_preparation(preparation), m_stream(stream) {}

    /// Starts unless a recording or command dictation runs; ends when the microphone runs or the start failed.
    void start(Done done);
    /// Ends command dictation and commits what was heard.
    void stop(Done done);
    void handle(const TranscriptionEvent& event);

private:
    DictationContext m_context;
    SpeechProviderPreparation& m_preparation;
    MicrophoneStream& m_stream;
};

} // namespace vantrel
