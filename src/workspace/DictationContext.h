// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Clock.h"
#include "core/Result.h"
#include "speech/AudioSource.h"
#include "speech/TranscriptionProvider.h"
#include "workspace/CapturedAudio.h"
#include "workspace/MemoryPoll.h"
#include "workspace/SpeakerDiarizer.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class EnhanceEntryPoint;
class SessionStore;
class Settings;
class VoiceCommandStore;
struct PromptPreset;

/// The neighbours the dictation controller drives; the application passes the real ones, tests their own.
struct DictationServices {
    using Done = std::function<void()>;
    /// A model-preparation report: share done (none while unknown) and a status text.
    using ProgressHandler = std::function<void(std::optional<double> fraction, const QString& label)>;
    using ProviderResult = Result<std::shared_ptr<TranscriptionProvider>>;
    /// Creates and loads the speech provider; calls `done` on `context`'s thread. Reports may come from any thread.
    using ProviderLoader = std::function<void(QObject* context, const CancelToken& token, ProgressHandler progress,
                                              std::function<void(ProviderResult)> done)>;
    using DiarizerResult = Result<std::shared_ptr<SpeakerDiarizer>>;
    /// Creates and prepares the speaker diariser; calls `done` on `context`'s thread.
    using DiarizerLoader = std::function<void(QObject* context, std::function<void(DiarizerResult)> done)>;

    AudioSource* audio = nullptr; ///< not owned; outlives the controller
    ProviderLoader loadProvider;
    DiarizerLoader loadDiarizer; ///< the offline diariser (through the speech-model store of `settings`) when empty
    /// The prompt library's presets, for the prompt selection kept in step with it.
    std::function<QList<PromptPreset>()> promptLibrary;
    EnhanceEntryPoint* enhance = nullptr;       ///< not owned; runs the automatic enhance after a stop
    VoiceCommandStore* voiceCommands = nullptr; ///< not owned
    Settings* settings = nullptr;               ///< not owned
    /// The silence that ends a live utterance, in seconds: dictated finals closer than it carry one utterance on
    /// and are undone together. Asked at each final; when empty every final is a step of its own.
    std::function<double()> utterancePause;
    MemoryPoll::Reader readResidentBytes; ///< the kernel's figure when empty
    const Clock* clock = &Clock::system();
    /// The longest recording or imported file diarised, in 16 kHz samples.
    qsizetype capturedAudioLimitSamples = CapturedAudio::defaultLimitSamples;
};

/**
 * What every part of the dictation controller reaches: the session it writes, its neighbours, the object
 * that bounds every callback (work still queued when it is destroyed is dropped) and the memory poll that
 * runs while a recording or an import does.
 */
struct DictationContext {
    SessionStore& session;
    const DictationServices& services;
    QObject& owner;
    MemoryPoll& memoryPoll;

    /// Polls the resident memory, raising the session's peak from the one it already holds.
    void startMemoryPoll() const;
};

inline double secondsBetween(const QDateTime& from, const QDateTime& to) { return double(from.msecsTo(to)) / 1000.0; }

} // namespace vantrel
