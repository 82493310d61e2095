// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/DictationController.h"

#include "platform/ResidentMemory.h"
#include "session/SessionStore.h"
#include "workspace/OfflineSpeakerDiarizer.h"

namespace vantrel {

// Builds the parts of dictation around one shared context and forwards each public call to the
// part that does the work. The stream's callbacks and the stop request name members constructed
// later, so they must not run during construction. Members are initialised in the order the class
// declares them: the services and the memory poll come before the context that refers to them, and
// the context before the parts.
DictationController::DictationController(SessionStore& session, Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_memoryPoll(m_services.readResidentBytes ? m_services.readResidentBytes
                                                : MemoryPoll::Reader(&ResidentMemory::currentBytes)),
      m_context{session, m_services, *this, m_memoryPoll}, m_preparation(m_context), m_attribution(m_context),
      m_stream(m_context, m_attribution,
               {[this](const TranscriptionEvent& event) { m_speech.handle(event); },
                [this](const TranscriptionEvent& event) { m_command.handle(event); },
                [this] { m_speech.commitHeldFinal(); }}),
      m_speech(m_context, m_stream, [this] { m_recording.stop({}); }),
      m_recording(m_context, m_preparation, m_attribution, m_stream, m_speech),
      m_command(m_context, m_preparation, m_stream), m_import(m_context, m_preparation, m_attribution, m_recording) {
    // Filling this in after the parts are built still works, because the context refers to
    // m_services and does not copy it.
    if (!m_services.loadDiarizer) {
        m_services.loadDiarizer = [settings = m_services.settings](QObject* context, auto done) {
            OfflineSpeakerDiarizer::prepare(*settings, context, std::move(done));
        };
    }
    // Checked in debug builds only. An empty utterancePause is not an error: commitSegment() then
    // makes every final its own undo step.
    Q_ASSERT(m_services.audio && m_services.loadProvider && m_services.enhance && m_services.voiceCommands &&
             m_services.settings);
}

DictationController::~DictationController() {
    // Nothing may call back into a controller that is gone; the work it started for the session stops.
    m_context.session.cancelTask(SessionStore::Workflow::diarization);
    m_context.session.cancelTask(SessionStore::Workflow::fileImport);
    // The audio source is not owned and outlives the controller, so it is stopped here explicitly.
    m_services.audio->stop();
    m_stream.detach();
}

void DictationController::applyStartupStatus() { m_preparation.applyStartupStatus(); }

void DictationController::prepareProvider(Done done) { m_preparation.prepare(std::move(done)); }

void DictationController::start(Done done) { m_recording.start(std::move(done)); }

void DictationController::stop(Done done) { m_recording.stop(std::move(done)); }

void DictationController::startCommandMic(Done done) { m_command.start(std::move(done)); }

void DictationController::stopCommandMic(Done done) { m_command.stop(std::move(done)); }

void DictationController::importAudio(const QString& filePath, Done done) { m_import.start(filePath, std::move(done)); }

} // namespace vantrel
