// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/VoiceCommandStore.h"
#include "core/Clock.h"
#include "core/Settings.h"
#include "enhance/EnhanceEstimator.h"
#include "enhance/EnhanceProviderRegistry.h"
#include "enhance/EnhanceRun.h"
#include "prompts/PromptStore.h"
#include "records/HistorySnapshotTarget.h"
#include "session/SessionStore.h"
#include "workspace/DictationController.h"
#include "workspace/ParakeetProviderLoader.h"
#include "workspace/ScriptedAudioSource.h"
#include "workspace/ScriptedDiarizer.h"
#include "workspace/ScriptedSpeechProvider.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace vantrel::test {

/// Keeps the snapshots the session hands to the history.
class RecordingHistory : public HistorySnapshotTarget {
public:
    // In call order and never merged: two saves of one dictation leave two entries with equal ids,
    // which is how a test tells an updated item from a new one.
    QList<DictationHistoryItem> upserts;
    DictationHistoryItem upsert(const DictationHistoryItem& item) override {
        upserts.append(item);
        return item;
    }
};

/**
 * A controller over a real session, voice-command store and enhance run, with a scripted audio source, speech
 * provider and diariser.
 * The provider load answers after `loadDelayMs`, moving the manual clock by `loadSeconds`; with `loadHangs` it
 * never answers (a download still running).
 */
struct ControllerHarness {
    // Members are built in this order and destroyed in reverse. The folder must exist before the
    // settings path is formed, the settings and the clock before the stores that take them. The
    // controller comes last, so it goes first, while everything its services point to is still
    // alive.
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.ini"))};
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
    SessionStore session{settings, clock};
    VoiceCommandStore voiceCommands{settings};
    RecordingHistory history;
    // The real enhance run over a registry without back ends: every run it starts is refused with the reason.
    EnhanceProviderRegistry enhanceBackEnds{std::vector<std::unique_ptr<EnhanceProvider>>()};
    EnhanceEstimator estimator{settings, {}};
    PromptStore prompts{settings, QStringList{}};
    EnhanceRun enhance{session, enhanceBackEnds, estimator, prompts, {}, clock};
    ScriptedAudioSource audio;
    std::shared_ptr<ScriptedSpeechProvider> provider = std::make_shared<ScriptedSpeechProvider>();
    std::optional<Error> loadFailure;
    bool loadHangs = false;
    double loadSeconds = 1.5;
    int loadCount = 0;
    QList<PromptPreset> promptLibrary;
    QList<std::optional<quint64>> residentReadings; ///< handed out in turn; the last one repeats
    int residentReads = 0;
    DictationController::ProgressHandler lastProgress;
    std::function<void()> pendingLoad; ///< completes a hanging load with the provider
    std::shared_ptr<ScriptedDiarizer> diarizer = std::make_shared<ScriptedDiarizer>();
    std::optional<Error> diarizerLoadFailure;
    bool diarizerLoadHangs = false;
    std::function<void()> pendingDiarizerLoad; ///< completes a hanging diariser preparation
    int diarizerLoads = 0;
    std::unique_ptr<DictationController> controller;

    // The history target is set before the controller exists, so no snapshot can miss `history`.
    ControllerHarness() {
        session.setHistoryTarget(&history);
        controller = std::make_unique<DictationController>(session, services());
    }

    // Every pointer and lambda here refers to this harness, so the harness must stay where it is
    // while a controller uses them. A test may call this again, change a field and build its own
    // controller; the counters and scripted answers are then shared with the new one.
    DictationController::Services services() {
        DictationController::Services services;
        services.audio = &audio;
        services.voiceCommands = &voiceCommands;
        services.enhance = &enhance;
        services.settings = &settings;
        services.utterancePause = [this] { return utterancePauseSeconds(settings); };
        services.clock = &clock;
        services.promptLibrary = [this] { return promptLibrary; };
        services.readResidentBytes = [this]() -> std::optional<quint64> {
            // With readings {a, b}, successive calls give a, b, b, b. An empty list gives
            // 1,048,576 bytes (1 MiB) and does not count as a read, so `residentReads` starts at
            // the first scripted reading.
            if (residentReadings.isEmpty())
                return quint64(1) << 20;
            return residentReadings.at(std::min<qsizetype>(residentReads++, residentReadings.size() - 1));
        };
        services.loadProvider = [this](QObject* context, const CancelToken& token,
                                       DictationController::ProgressHandler progress,
                                       std::function<void(DictationController::ProviderResult)> done) {
            // Counted before the hang check, so a load that never answers still shows in
            // `loadCount`.
            ++loadCount;
            lastProgress = progress;
            if (loadHangs) {
                // Calling this always succeeds: it looks at neither `loadFailure` nor the cancel
                // token, and it does not move the clock.
                pendingLoad = [this, done] { done(std::shared_ptr<TranscriptionProvider>(provider)); };
                return;
            }
            // The script is read when the timer fires, not when the load is asked for, so a test
            // can still change `loadFailure` or `loadSeconds` in between. With `context` gone, the
            // timer never fires.
            QTimer::singleShot(5, context, [this, token, done] {
                // The clock moves before the answer, so the 1.5 s default is 1,500 ms already past
                // when `done` runs. A cancelled or failed load takes that time as well.
                clock.advanceMs(qint64(loadSeconds * 1000));
                if (token.isCancelled())
                    done(Error::failure(QStringLiteral("modelLoadFailed: download interrupted")));
                else if (loadFailure)
                    done(*loadFailure);
                else
                    done(std::shared_ptr<TranscriptionProvider>(provider));
            });
        };
        services.loadDiarizer = [this](QObject* context,
                                       std::function<void(DictationController::DiarizerResult)> done) {
            ++diarizerLoads;
            // As with the provider, the attempt is counted first and the hanging answer ignores
            // the scripted failure. No clock time passes here.
            if (diarizerLoadHangs) {
                pendingDiarizerLoad = [this, done] { done(std::shared_ptr<SpeakerDiarizer>(diarizer)); };
                return;
            }
            postTo(context, [this, done] {
                if (diarizerLoadFailure)
                    done(*diarizerLoadFailure);
                else
                    done(std::shared_ptr<SpeakerDiarizer>(diarizer));
            });
        };
        return services;
    }

    /// Runs one asynchronous controller operation to its end.
    template <class Operation>
    bool run(Operation operation, int timeoutMs = 5000) {
        // Set by the operation's own completion. That tells only that it ended: a refused start
        // completes too.
        bool finished = false;
        (controller.get()->*operation)([&finished] { finished = true; });
        return QTest::qWaitFor([&] { return finished; }, timeoutMs);
    }

    /// Starts a recording that reaches the running state.
    bool startRecording() {
        // All three are needed, since a start that was refused or failed also completes. The
        // stream check lets tests use `stream()` without a null check afterwards.
        return run(&DictationController::start) && session.isRecording() && provider->lastStream();
    }

    // The newest stream, so after a second start it is the second recording's; null before the
    // first.
    std::shared_ptr<ScriptedStream> stream() const { return provider->lastStream(); }

    bool logged(const QString& message) const {
        // Compares the whole message, so a test must spell out the full log line, numbers
        // included.
        for (const DebugEvent& event : session.debugEvents()) {
            if (event.message == message)
                return true;
        }
        return false;
    }

    int countLogged(const QString& message) const {
        int count = 0;
        for (const DebugEvent& event : session.debugEvents())
            count += event.message == message ? 1 : 0;
        return count;
    }
};

inline TranscriptSegment segment(const QString& text, double start, double end) {
    TranscriptSegment segment;
    segment.text = text;
    segment.startTime = start;
    segment.endTime = end;
    return segment;
}

} // namespace vantrel::test
