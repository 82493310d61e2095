// SPDX-License-Identifier: GPL-3.0-or-later
// Batch and live recognition on a random-weight model of the real Parakeet TDT 0.6B v3 dimensions (8-bit, as
// published), beside the engine's own parakeet-cli on the same file: processor time per audio second while
// speaking and while silent, delays from a word's end and from a pause's start to their confirmation, and the
// resident memory of a long session. The model (about 670 MB) is generated once into the temporary folder; its
// prediction network picks the pieces, so that speech gives words of one to several pieces.
// The same dictation also goes the application's own road, microphone capture to recogniser through the dictation
// controller, with the GUI thread idle and busy: delays and processor time there are the pipeline's.
// VANTREL_BENCH_MINUTES sets the long session's length (default 60).
#include "commands/VoiceCommandStore.h"
#include "core/Settings.h"
#include "enhance/EnhanceEntryPoint.h"
#include "platform/AudioInputEngine.h"
#include "platform/ParakeetModel.h"
#include "platform/ParakeetRecognizer.h"
#include "platform/ResidentMemory.h"
#include "platform/StreamingRecognizer.h"
#include "records/PromptPreset.h"
#include "session/SessionStore.h"
#include "speech/AudioCapture.h"
#include "speech/ParakeetProvider.h"
#include "speech/ParakeetStreamHandle.h"
#include "support/ParakeetFixtureModel.h"
#include "support/SpeechSamples.h"
#include "workspace/DictationController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <time.h>

using namespace vantrel;
using vantrel::test::ParakeetFixtureModel;
using vantrel::test::SpeechSamples;

namespace {

const char* const dictation =
    "The patient is a fifty four year old man who presents with two days of central chest pain radiating to the "
    "left arm. He describes it as heavy and worse on exertion. There is no shortness of breath, no fever and no "
    "cough. He has a history of hypertension treated with ramipril five milligrams daily and he smokes ten "
    "cigarettes a day. On examination his blood pressure is one hundred and forty over ninety, pulse eighty "
    "two and regular. Plan: an electrocardiogram today, troponin, and review in the chest pain clinic.";

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Measure {
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

template <class Work>
Measure measure(Work work) {
    QElapsedTimer wall;
    const double cpu = processCpuSeconds();
    wall.start();
    work();
    return {double(wall.nsecsElapsed()) / 1e9, processCpuSeconds() - cpu};
}

void waitFor(const bool& answered) {
    while (!answered)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Recognition time of the engine's own command-line tool: its total time less its model load. It computes on as
// many threads as our recogniser does (its own default is 4, which oversubscribes a smaller machine).
std::optional<double> cliSeconds(const QString& cli, const QString& model, const QString& audio) {
    QProcess process;
    process.start(cli, {QStringLiteral("-t"), QString::number(ParakeetRecognizer::fullModelThreads()),
                        QStringLiteral("-m"), model, QStringLiteral("-f"), audio});
    if (!process.waitForFinished(600'000) || process.exitCode() != 0)
        return std::nullopt;
    const QString log = QString::fromLocal8Bit(process.readAllStandardError());
    const auto milliseconds = [&log](const QString& name) -> std::optional<double> {
        const QRegularExpressionMatch match =
            QRegularExpression(name + QStringLiteral(R"(\s*=\s*([0-9.]+) ms)")).match(log);
        return match.hasMatch() ? std::optional<double>(match.captured(1).toDouble()) : std::nullopt;
    };
    const auto total = milliseconds(QStringLiteral("total time"));
    const auto load = milliseconds(QStringLiteral("load time"));
    if (!total || !load)
        return std::nullopt;
    return (*total - *load) / 1000.0;
}

double speechSeconds(const std::vector<float>& speech) { return double(speech.size()) / SpeechSamples::sampleRate; }

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

// Delays to confirmation, in seconds: on the wall clock, and by the audio heard when it came (what the
// window shape and the pauses cost, without the time the passes take).
struct Delays {
    std::vector<double> wall;
    std::vector<double> heard;
};

// Live figures of one dictation fed at the pace of speech in 100 ms chunks.
struct LiveFigures {
    double speakingCpu = 0; ///< processor seconds per audio second over the sentences and their pauses
    double silentCpu = 0;   ///< the same over a long silence
    double decoded = 0;     ///< audio seconds the passes decoded per audio second over the sentences and pauses
    Delays words;           ///< from a word's end
    Delays pauses;          ///< from a pause's start, for everything said before it
};

struct Confirmation {
    TokenTiming token;
    double wall = 0;  ///< wall seconds since the first sample was spoken
    double heard = 0; ///< audio seconds heard
};

// From each word's end to its confirmation; a word ends with the token before the next word's start.
Delays wordDelays(const std::vector<Confirmation>& confirmations) {
    Delays delays;
    for (size_t i = 0; i < confirmations.size(); ++i) {
        const bool wordEnds = i + 1 == confirmations.size() || confirmations[i + 1].token.isWordStart;
        if (wordEnds) {
            delays.wall.push_back(confirmations[i].wall - confirmations[i].token.endTime);
            delays.heard.push_back(confirmations[i].heard - confirmations[i].token.endTime);
        }
    }
    return delays;
}

LiveFigures live(const std::shared_ptr<const ParakeetModel>& model, const std::vector<float>& speech,
                 const std::vector<double>& pauseStarts, double silenceSeconds) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    QElapsedTimer wall;
    std::vector<Confirmation> confirmations;
    // Every pass takes one chunk even when the worker falls behind on a busy machine, so that the processor
    // figures are those of the window shape; the delays then show the lag.
    StreamingRecognizer::Policy policy;
    policy.catchUp = policy.maxBacklog = 1e9;
    std::shared_ptr<ParakeetRecognizer> engine = ParakeetRecognizer::create(model).value();
    double decodedSeconds = 0;
    auto pass = [&](const std::vector<float>& samples, double, const std::atomic_bool* abort) {
        decodedSeconds += double(samples.size()) / SpeechSamples::sampleRate;
        return engine->recognize(samples, abort);
    };
    auto recognizer = StreamingRecognizer::create(
        pass,
        [&](const StreamingUpdate& update) {
            if (!update.isConfirmed)
                return;
            const double now = double(wall.nsecsElapsed()) / 1e9;
            std::lock_guard lock(mutex);
            for (const TokenTiming& token : update.tokens)
                confirmations.push_back({token, now, update.heardUpTo});
        },
        [](const Error& failure) { std::fprintf(stderr, "pass failed: %s\n", qPrintable(failure.message)); }, policy);
    if (!recognizer)
        return {};
    const size_t chunk = SpeechSamples::sampleRate / 10;
    double played = 0; // seconds of audio handed over, the clock the feeding keeps to
    size_t appended = 0;
    // A chunk is handed over once its last sample has been spoken, as a microphone does.
    auto play = [&](const std::vector<float>& samples) {
        for (size_t offset = 0; offset < samples.size(); offset += chunk) {
            const size_t count = std::min(chunk, samples.size() - offset);
            played += double(count) / SpeechSamples::sampleRate;
            const double ahead = played - double(wall.nsecsElapsed()) / 1e9;
            if (ahead > 0)
                std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
            recognizer.value()->append(samples.data() + offset, count, SpeechSamples::sampleRate);
            appended += count;
        }
    };
    // The worker takes new audio only when it has dealt with all it took before: of two frames appended one
    // after the other's taking, the second is taken once everything before the first was recognised.
    auto catchUp = [&] {
        const std::vector<float> frame(160, 0.0f);
        for (int i = 0; i < 2; ++i) {
            recognizer.value()->append(frame.data(), frame.size(), SpeechSamples::sampleRate);
            appended += frame.size();
            while (recognizer.value()->consumedSamples() < appended)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        played = std::max(played, double(wall.nsecsElapsed()) / 1e9);
    };
    LiveFigures figures;
    wall.start();
    const double cpuAtStart = processCpuSeconds();
    play(speech);
    catchUp();
    const double cpuAfterSpeech = processCpuSeconds();
    figures.decoded = decodedSeconds / speechSeconds(speech);
    play(std::vector<float>(size_t(silenceSeconds * SpeechSamples::sampleRate), 0.0f));
    catchUp();
    const double cpuAfterSilence = processCpuSeconds();
    recognizer.value()->finish([&](const QString&) {
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
    });
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });

    figures.speakingCpu = (cpuAfterSpeech - cpuAtStart) / speechSeconds(speech);
    figures.silentCpu = (cpuAfterSilence - cpuAfterSpeech) / silenceSeconds;
    figures.words = wordDelays(confirmations);
    for (double pause : pauseStarts) {
        const Confirmation* last = nullptr;
        for (const Confirmation& confirmation : confirmations) {
            if (confirmation.token.startTime < pause && (!last || confirmation.wall > last->wall))
                last = &confirmation;
        }
        if (last) {
            figures.pauses.wall.push_back(last->wall - pause);
            figures.pauses.heard.push_back(last->heard - pause);
        }
    }
    return figures;
}

// A 48 kHz microphone handing over 4,096-frame blocks from a thread of its own, each once its last sample has been
// spoken; `wall` starts with the first sample.
class PacedMicrophone final : public AudioInputEngine {
public:
    static constexpr int rate = 48000;

    PacedMicrophone(std::vector<float> samples, QElapsedTimer& wall) : m_samples(std::move(samples)), m_wall(wall) {}
    ~PacedMicrophone() override { stop(); }

    bool finished() const { return m_finished; }

    QAudioFormat inputFormat(const QAudioDevice&) const override {
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Float);
        return format;
    }
    Result<void> start(const QAudioDevice&, const QAudioFormat&, DataCallback onData) override {
        stop();
        m_running = true;
        m_wall.start();
        m_thread = std::thread([this, onData = std::move(onData)] {
            constexpr size_t block = 4096;
            double played = 0;
            for (size_t offset = 0; m_running && offset + block <= m_samples.size(); offset += block) {
                played += double(block) / rate;
                const double ahead = played - double(m_wall.nsecsElapsed()) / 1e9;
                if (ahead > 0)
                    std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
                onData(QByteArray(reinterpret_cast<const char*>(m_samples.data() + offset),
                                  qsizetype(block * sizeof(float))));
            }
            m_finished = true;
        });
        return {};
    }
    void stop() override {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::vector<float> m_samples;
    QElapsedTimer& m_wall;
    std::atomic_bool m_running = false;
    std::atomic_bool m_finished = false;
    std::thread m_thread;
};

// The real capture, with the microphone granted: the machine running the bench may have no input device.
class GrantedMicrophone final : public AudioSource {
public:
    explicit GrantedMicrophone(AudioCapture& capture) : m_capture(capture) {}
    bool requestMicrophoneAccess() const override { return true; }
    Result<void> start(FramesCallback onFrames, LevelCallback onLevel) override {
        return m_capture.start(std::move(onFrames), std::move(onLevel));
    }
    void stop() override { m_capture.stop(); }

private:
    AudioCapture& m_capture;
};

// What the recogniser confirmed, timed on its own thread; shared with the stream that fills it.
struct ConfirmationLog {
    std::mutex mutex;
    std::vector<Confirmation> confirmations;
    const QElapsedTimer* wall = nullptr;
};

// The provider's stream over the same recogniser, with each confirmed token timed where it is confirmed, before
// its event travels to the GUI thread.
class TimedStream final : public RealtimeTranscriptionHandle {
public:
    static std::shared_ptr<TimedStream> open(const std::shared_ptr<const ParakeetModel>& model, ConfirmationLog& log) {
        std::shared_ptr<TimedStream> stream(new TimedStream());
        std::shared_ptr<ParakeetRecognizer> engine = ParakeetRecognizer::create(model).value();
        StreamingRecognizer::Policy policy; // as live(): every pass takes one chunk
        policy.catchUp = policy.maxBacklog = 1e9;
        stream->m_recognizer =
            StreamingRecognizer::create(
                [engine](const std::vector<float>& samples, double, const std::atomic_bool* abort) {
                    return engine->recognize(samples, abort);
                },
                [events = stream->events(), &log](const StreamingUpdate& update) {
                    if (update.isConfirmed) {
                        const double now = double(log.wall->nsecsElapsed()) / 1e9;
                        std::lock_guard lock(log.mutex);
                        for (const TokenTiming& token : update.tokens)
                            log.confirmations.push_back({token, now, update.heardUpTo});
                    }
                    events.push(ParakeetStreamHandle::eventFor(update));
                },
                [](const Error& failure) { std::fprintf(stderr, "pass failed: %s\n", qPrintable(failure.message)); },
                policy)
                .value();
        return stream;
    }
    Result<void> append(std::vector<float> samples, double sampleRate) override {
        m_recognizer->append(samples.data(), samples.size(), sampleRate);
        return {};
    }
    void finish() override {
        m_recognizer->finish([events = events()](const QString&) { events.close(); });
    }

private:
    TimedStream() = default;
    std::unique_ptr<StreamingRecognizer> m_recognizer;
};

class TimedProvider final : public TranscriptionProvider {
public:
    TimedProvider(std::shared_ptr<const ParakeetModel> model, ConfirmationLog& log)
        : m_model(std::move(model)), m_log(log) {}
    QString id() const override { return QStringLiteral("bench"); }
    QString displayName() const override { return QStringLiteral("Bench"); }
    TranscriptionCapabilities capabilities() const override { return {}; }
    void transcribe(const QString&, QObject* context, const CancelToken&, BatchProgress, BatchDone done) override {
        postTo(context, [done] { done(Error::failure(QStringLiteral("not in this bench"))); });
    }
    void transcribeWords(std::vector<float>, QObject* context, const CancelToken&, BatchProgress,
                         WordsDone done) override {
        postTo(context, [done] { done(Error::failure(QStringLiteral("not in this bench"))); });
    }
    void startRealtime(QObject* context, RealtimeDone done) override {
        std::shared_ptr<RealtimeTranscriptionHandle> stream = TimedStream::open(m_model, m_log);
        postTo(context, [done, stream] { done(stream); });
    }

private:
    std::shared_ptr<const ParakeetModel> m_model;
    ConfirmationLog& m_log;
};

class NoEnhance final : public EnhanceEntryPoint {
public:
    Task start() override { return {}; }
};

// 16 kHz speech as a 48 kHz microphone records it, padded to whole 4,096-frame blocks.
std::vector<float> at48k(const std::vector<float>& speech) {
    std::vector<float> samples;
    samples.reserve(speech.size() * 3 + 4096);
    for (size_t i = 0; i < speech.size(); ++i) {
        const float next = i + 1 < speech.size() ? speech[i + 1] : speech[i];
        for (int k = 0; k < 3; ++k)
            samples.push_back(speech[i] + (next - speech[i]) * float(k) / 3.0f);
    }
    samples.resize((samples.size() / 4096 + 1) * 4096, 0.0f);
    return samples;
}

struct PipelineFigures {
    double cpu = 0; ///< processor seconds per audio second, from the microphone's start to the end of the stop
    Delays words;
};

// The dictation through AudioCapture, the dictation controller and its microphone stream into the recogniser, with
// the GUI thread blocked for `busyMs` of every 250 ms (a long layout or redraw) or idle.
PipelineFigures throughController(const std::shared_ptr<const ParakeetModel>& model, const std::vector<float>& speech,
                                  int busyMs) {
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.ini")));
    SessionStore session(settings);
    session.setDiarizationEnabled(false);
    VoiceCommandStore voiceCommands(settings);
    NoEnhance enhance;
    QElapsedTimer wall;
    ConfirmationLog log;
    log.wall = &wall;
    std::vector<float> played = speech;
    played.resize(played.size() + 2 * SpeechSamples::sampleRate, 0.0f); // the clinician waits a moment, then stops
    auto* microphone = new PacedMicrophone(at48k(played), wall);
    AudioCapture capture(std::unique_ptr<AudioInputEngine>(microphone), settings);
    GrantedMicrophone granted(capture);
    auto provider = std::make_shared<TimedProvider>(model, log);
    DictationServices services;
    services.audio = &granted;
    services.voiceCommands = &voiceCommands;
    services.enhance = &enhance;
    services.settings = &settings;
    services.promptLibrary = [] { return QList<PromptPreset>(); };
    services.loadProvider = [provider](QObject* context, const CancelToken&, DictationServices::ProgressHandler,
                                       std::function<void(DictationServices::ProviderResult)> done) {
        postTo(context, [provider, done] { done(std::shared_ptr<TranscriptionProvider>(provider)); });
    };
    auto controller = std::make_unique<DictationController>(session, services);

    QTimer busy;
    busy.setInterval(250);
    busy.callOnTimeout([busyMs] { std::this_thread::sleep_for(std::chrono::milliseconds(busyMs)); });
    QTimer poll; // wakes the loop below to look at the microphone
    poll.setInterval(50);
    poll.start();
    bool started = false;
    const double cpuAtStart = processCpuSeconds();
    controller->start([&started] { started = true; });
    waitFor(started);
    if (!session.isRecording()) {
        std::fprintf(stderr, "the recording did not start: %s\n", qPrintable(session.audioPipelineStatus()));
        return {};
    }
    if (busyMs > 0)
        busy.start();
    while (!microphone->finished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    bool stopped = false;
    controller->stop([&stopped] { stopped = true; });
    waitFor(stopped);
    busy.stop();
    PipelineFigures figures;
    figures.cpu = (processCpuSeconds() - cpuAtStart) / speechSeconds(played);
    std::lock_guard lock(log.mutex);
    figures.words = wordDelays(log.confirmations);
    return figures;
}

// Resident memory after the first minute and after `minutes` of a session fed as fast as it is recognised:
// each minute holds one dictation and silence after it.
std::pair<double, double> residentMegabytes(const std::shared_ptr<const ParakeetModel>& model,
                                            const std::vector<float>& speech, int minutes) {
    auto recognizer = StreamingRecognizer::create(
        model, [](const StreamingUpdate&) {}, [](const Error&) {});
    if (!recognizer)
        return {};
    std::vector<float> minute(speech.begin(), speech.begin() + long(std::min(speech.size(), size_t(60 * 16000))));
    minute.resize(size_t(60 * 16000), 0.0f);
    double first = 0;
    size_t fed = 0;
    for (int i = 0; i < minutes; ++i) {
        for (size_t offset = 0; offset < minute.size(); offset += 16000) {
            recognizer.value()->append(minute.data() + offset, 16000, 16000);
            fed += 16000;
            while (recognizer.value()->consumedSamples() + 16000 < fed)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (i == 0)
            first = double(ResidentMemory::currentBytes().value_or(0)) / 1e6;
    }
    return {first, double(ResidentMemory::currentBytes().value_or(0)) / 1e6};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.vantrel.macos.SpeechEngine.debug=false"));
    const QDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("vantrel-bench")));
    QDir().mkpath(folder.path());
    const QString modelPath = folder.filePath(QStringLiteral("parakeet-v3-random-words-q8_0.bin"));
    if (!QFileInfo::exists(modelPath) && !ParakeetFixtureModel::write(modelPath, ParakeetFixtureModel::standard())) {
        std::fprintf(stderr, "cannot write the model to %s\n", qPrintable(modelPath));
        return 1;
    }
    // The dictation's sentences with a pause of 1.5 s after each, as a clinician speaks them.
    std::vector<float> speech;
    std::vector<double> pauseStarts;
    for (const QString& sentence : QString::fromLatin1(dictation).split(QStringLiteral(". "), Qt::SkipEmptyParts)) {
        const std::vector<float> spoken = SpeechSamples::speak(sentence);
        if (spoken.empty()) {
            std::fprintf(stderr, "espeak-ng failed\n");
            return 1;
        }
        // The pause starts after the last audible sample; espeak-ng ends its output with some quiet.
        size_t audible = spoken.size();
        while (audible > 0 && std::abs(spoken[audible - 1]) < 0.01f)
            --audible;
        pauseStarts.push_back(double(speech.size() + audible) / SpeechSamples::sampleRate);
        speech.insert(speech.end(), spoken.begin(), spoken.end());
        speech.insert(speech.end(), size_t(1.5 * SpeechSamples::sampleRate), 0.0f);
    }
    const QString audioPath = folder.filePath(QStringLiteral("dictation.wav"));
    if (!SpeechSamples::writeSamplesWav(audioPath, speech)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(audioPath));
        return 1;
    }

    const auto model = ParakeetModel::load(modelPath);
    if (!model) {
        std::fprintf(stderr, "the model did not load\n");
        return 1;
    }
    std::shared_ptr<ParakeetProvider> provider;
    QObject context;
    bool answered = false;
    ParakeetProvider::create(
        [&model](auto, QObject*, const CancelToken&, ParakeetProvider::ModelDone done) { done(model); }, {}, &context,
        {},
        [&](Result<std::shared_ptr<ParakeetProvider>> created) {
            if (created)
                provider = created.value();
            answered = true;
        });
    waitFor(answered);
    if (!provider)
        return 1;

    double audioSeconds = 0;
    answered = false;
    const Measure batch = measure([&] {
        provider->transcribe(audioPath, &context, {}, {}, [&](Result<BatchTranscription> result) {
            if (result)
                audioSeconds = result.value().segments.first().endTime;
            answered = true;
        });
        waitFor(answered);
    });
    if (audioSeconds <= 0) {
        std::fprintf(stderr, "batch recognition failed\n");
        return 1;
    }
    std::printf("audio: %.1f s of espeak-ng speech; model: random weights, standard dimensions\n", audioSeconds);
    std::printf("batch (ours, decode + recognise): %.2f s, realtime factor %.3f\n", batch.wallSeconds,
                batch.wallSeconds / audioSeconds);

    const QString cli = QString::fromLocal8Bit(VANTREL_PARAKEET_CLI);
    if (const auto reference = cliSeconds(cli, modelPath, audioPath)) {
        std::printf("batch (parakeet-cli, read + recognise, %d threads as ours): %.2f s, realtime factor %.3f\n",
                    ParakeetRecognizer::fullModelThreads(), *reference, *reference / audioSeconds);
        std::printf("our batch overhead: %+.1f %% (target < 5 %%)\n", (batch.wallSeconds / *reference - 1.0) * 100.0);
    } else {
        std::printf("parakeet-cli at %s did not run; no comparison\n", qPrintable(cli));
    }

    const double batchCpu = batch.cpuSeconds / audioSeconds;
    std::printf("batch: %.3f processor seconds per audio second\n", batchCpu);
    const LiveFigures figures = live(model.value(), speech, pauseStarts, 20.0);
    std::printf("live while speaking: %.3f processor seconds per audio second, %.2f x batch (goal <= 2.5, aim 1.5); "
                "its passes decoded %.2f s of audio per audio second\n",
                figures.speakingCpu, figures.speakingCpu / batchCpu, figures.decoded);
    std::printf("live while silent: %.4f processor seconds per audio second (goal about 0)\n", figures.silentCpu);
    std::printf("word end to confirmation: p50 %.2f s, p95 %.2f s over %zu words (goal p95 <= 2 s); by the audio "
                "heard: p50 %.2f s, p95 %.2f s\n",
                percentile(figures.words.wall, 0.5), percentile(figures.words.wall, 0.95), figures.words.wall.size(),
                percentile(figures.words.heard, 0.5), percentile(figures.words.heard, 0.95));
    std::printf("pause start to confirmation of everything before it: p50 %.2f s, max %.2f s over %zu pauses "
                "(goal <= 1.2 s); by the audio heard: p50 %.2f s, max %.2f s\n",
                percentile(figures.pauses.wall, 0.5), percentile(figures.pauses.wall, 1.0), figures.pauses.wall.size(),
                percentile(figures.pauses.heard, 0.5), percentile(figures.pauses.heard, 1.0));
    for (const int busyMs : {0, 100}) {
        const PipelineFigures road = throughController(model.value(), speech, busyMs);
        const QString gui =
            busyMs > 0 ? QStringLiteral("busy %1 ms in every 250 ms").arg(busyMs) : QStringLiteral("idle");
        std::printf("live through the dictation controller, GUI thread %s: %.3f processor seconds per audio second; "
                    "word end to confirmation: p50 %.2f s, p95 %.2f s over %zu words\n",
                    qPrintable(gui), road.cpu, percentile(road.words.wall, 0.5), percentile(road.words.wall, 0.95),
                    road.words.wall.size());
    }
    const int minutes =
        qEnvironmentVariableIsSet("VANTREL_BENCH_MINUTES") ? qEnvironmentVariableIntValue("VANTREL_BENCH_MINUTES") : 60;
    const auto [afterOne, afterAll] = residentMegabytes(model.value(), speech, std::max(2, minutes));
    std::printf("resident memory: %.1f MB after 1 minute, %.1f MB after %d minutes (%+.1f MB; goal within 20 MB)\n",
                afterOne, afterAll, std::max(2, minutes), afterAll - afterOne);
    return 0;
}
