// SPDX-License-Identifier: GPL-3.0-or-later
// Realtime factor of our batch and streaming recognition on a random-weight model of the real Parakeet TDT
// 0.6B v2 dimensions, beside the engine's own parakeet-cli built from the same source, on the same file.
// The model (about 1.2 GB) is generated once into the temporary folder and kept for later runs.
#include "platform/AudioFileDecoder.h"
#include "platform/ParakeetModel.h"
#include "platform/StreamingRecognizer.h"
#include "speech/ParakeetProvider.h"
#include "support/ParakeetFixtureModel.h"
#include "support/SpeechSamples.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>

#include <chrono>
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
    timespec now {};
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

// Recognition time of the engine's own command-line tool: its total time less its model load.
std::optional<double> cliSeconds(const QString& cli, const QString& model, const QString& audio) {
    QProcess process;
    process.start(cli, {QStringLiteral("-m"), model, QStringLiteral("-f"), audio});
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

// Feeds the samples in 100 ms chunks at the pace of speech and waits for the finish.
Measure stream(const std::shared_ptr<const ParakeetModel>& model, const std::vector<float>& samples) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    auto recognizer = StreamingRecognizer::create(model, [](const StreamingUpdate&) {});
    if (!recognizer)
        return {};
    return measure([&] {
        const size_t chunk = SpeechSamples::sampleRate / 10;
        for (size_t offset = 0; offset < samples.size(); offset += chunk) {
            recognizer.value()->append(samples.data() + offset, std::min(chunk, samples.size() - offset),
                                       SpeechSamples::sampleRate);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        recognizer.value()->finish([&](Result<QString>) {
            std::lock_guard lock(mutex);
            done = true;
            finished.notify_one();
        });
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return done; });
    });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.vantrel.macos.SpeechEngine.debug=false"));
    const QDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("vantrel-bench")));
    QDir().mkpath(folder.path());
    const QString modelPath = folder.filePath(QStringLiteral("parakeet-standard-random.bin"));
    if (!QFileInfo::exists(modelPath) && !ParakeetFixtureModel::write(modelPath, ParakeetFixtureModel::standard())) {
        std::fprintf(stderr, "cannot write the model to %s\n", qPrintable(modelPath));
        return 1;
    }
    const QString audioPath = folder.filePath(QStringLiteral("dictation.wav"));
    if (!SpeechSamples::writeWav(audioPath, QString::fromLatin1(dictation))) {
        std::fprintf(stderr, "espeak-ng failed\n");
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
    ParakeetProvider::create([&model](auto, QObject*, const CancelToken&, ParakeetProvider::ModelDone done) {
        done(model);
    }, {}, &context, {}, [&](Result<std::shared_ptr<ParakeetProvider>> created) {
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
        provider->transcribe(audioPath, &context, {}, [&](Result<BatchTranscription> result) {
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
        std::printf("batch (parakeet-cli, read + recognise): %.2f s, realtime factor %.3f\n", *reference,
                    *reference / audioSeconds);
        std::printf("our batch overhead: %+.1f %% (target < 5 %%)\n", (batch.wallSeconds / *reference - 1.0) * 100.0);
    } else {
        std::printf("parakeet-cli at %s did not run; no comparison\n", qPrintable(cli));
    }

    const std::vector<float> samples = AudioFileDecoder::decode(audioPath).value().samples;
    const Measure streaming = stream(model.value(), samples);
    std::printf("streaming (fed at speech pace): %.2f s wall, %.2f s processor time, processor realtime factor %.3f\n",
                streaming.wallSeconds, streaming.cpuSeconds, streaming.cpuSeconds / audioSeconds);
    std::printf("streaming cost as a ratio to batch (processor time): %.2f\n", streaming.cpuSeconds / batch.cpuSeconds);
    return 0;
}
