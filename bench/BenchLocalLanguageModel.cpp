// SPDX-License-Identifier: GPL-3.0-or-later
// Prompt and generation speed of our llama.cpp runtime on a random-weight model of the local model's shape
// (Qwen3 4B, quantised as Q4_K_M mixes it, about 2.5 GB), beside the engine's own llama-bench on the same file
// with the same threads: tokens per second of each and their ratio (ours ÷ llama-bench; 0.95 or more is the
// aim). The model is generated once into the temporary folder. VANTREL_BENCH_THREADS sets the threads
// (default: one per processor). Both figures are means.
#include "platform/LlamaContext.h"
#include "platform/LlamaModel.h"
#include "support/QwenFixtureModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>
#include <optional>

using namespace vantrel;
using vantrel::test::QwenFixtureModel;

namespace {

constexpr int promptTokens = 512;
constexpr int generatedTokens = 128;
constexpr int repetitions = 3;

struct Speeds {
    double prompt = 0;     ///< tokens per second reading the prompt
    double generation = 0; ///< tokens per second generating
};

// One prompt read and `generatedTokens` tokens generated, the context's end stopping it; the prompt's time is
// until the first token.
std::optional<Speeds> runOurs(const LlamaModel& model, int threads) {
    // The last token is sampled from the full context.
    Result<std::unique_ptr<LlamaContext>> context =
        LlamaContext::create(model, promptTokens + generatedTokens - 1, threads);
    if (!context)
        return std::nullopt;
    std::vector<int32_t> prompt = model.tokenize(QStringLiteral(" pain").repeated(promptTokens).toStdString());
    prompt.resize(promptTokens);
    LlamaContext::Sampling sampling;
    sampling.temperature = 0; // greedy: llama-bench samples nothing either
    QElapsedTimer clock;
    qint64 firstPiece = 0;
    clock.start();
    Result<LlamaContext::Outcome> outcome = context.value()->generate(
        prompt, sampling,
        [&](const std::string&) {
            if (firstPiece == 0)
                firstPiece = clock.nsecsElapsed();
        },
        nullptr);
    const qint64 end = clock.nsecsElapsed();
    if (!outcome || outcome.value().generatedTokens < 2)
        return std::nullopt;
    Speeds speeds;
    speeds.prompt = double(promptTokens) / (double(firstPiece) / 1e9);
    speeds.generation = double(outcome.value().generatedTokens - 1) / (double(end - firstPiece) / 1e9);
    return speeds;
}

// The mean tokens per second of llama-bench's one test, or nothing when it did not run.
std::optional<double> llamaBench(const QString& tool, const QString& model, int threads, const QStringList& test) {
    QProcess process;
    process.start(tool, QStringList{QStringLiteral("-m"), model, QStringLiteral("-t"), QString::number(threads),
                                    QStringLiteral("-r"), QString::number(repetitions), QStringLiteral("-o"),
                                    QStringLiteral("json")} +
                            test);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return std::nullopt;
    const QJsonArray rows = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    if (rows.size() != 1)
        return std::nullopt;
    return rows.first().toObject().value(QStringLiteral("avg_ts")).toDouble();
}

// Prompt reading from an empty cache, and generation behind a prompt as long as ours, so both read the same
// cache.
std::optional<Speeds> runLlamaBench(const QString& tool, const QString& model, int threads) {
    const auto prompt =
        llamaBench(tool, model, threads,
                   {QStringLiteral("-p"), QString::number(promptTokens), QStringLiteral("-n"), QStringLiteral("0")});
    const auto generation =
        llamaBench(tool, model, threads,
                   {QStringLiteral("-p"), QStringLiteral("0"), QStringLiteral("-n"), QString::number(generatedTokens),
                    QStringLiteral("-d"), QString::number(promptTokens)});
    if (!prompt || !generation || *prompt <= 0 || *generation <= 0)
        return std::nullopt;
    return Speeds{*prompt, *generation};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures show as they come, also into a file
    const int threads = qEnvironmentVariableIsSet("VANTREL_BENCH_THREADS")
                            ? qEnvironmentVariableIntValue("VANTREL_BENCH_THREADS")
                            : LlamaContext::defaultThreads();
    const QDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("vantrel-bench")));
    QDir().mkpath(folder.path());
    const QString path = folder.filePath(QStringLiteral("qwen3-4b-shaped-q4km.gguf"));
    if (!QFileInfo::exists(path)) {
        std::printf("writing the 4B-shaped random model to %s…\n", qPrintable(path));
        std::fflush(stdout);
        if (!QwenFixtureModel::write(path, QwenFixtureModel::qwen3FourB())) {
            std::printf("could not write the model\n");
            return 1;
        }
    }
    Speeds ours;
    {
        Result<std::shared_ptr<const LlamaModel>> model = LlamaModel::load(path);
        if (!model) {
            std::printf("could not load the model: %s\n", qPrintable(model.error().detail));
            return 1;
        }
        std::printf("model %.2f GB, %d threads, prompt %d tokens, %d generated, mean of %d\n",
                    double(model.value()->weightBytes()) / 1e9, threads, promptTokens, generatedTokens, repetitions);
        runOurs(*model.value(), threads); // warm-up, as llama-bench does
        for (int i = 0; i < repetitions; ++i) {
            const std::optional<Speeds> run = runOurs(*model.value(), threads);
            if (!run) {
                std::printf("our runtime did not generate\n");
                return 1;
            }
            ours.prompt += run->prompt / repetitions;
            ours.generation += run->generation / repetitions;
        }
        std::printf("ours:        prompt %8.1f tok/s, generation %6.2f tok/s\n", ours.prompt, ours.generation);
    } // the weights go before llama-bench maps its own copy

    const QString tool = QString::fromLocal8Bit(VANTREL_LLAMA_BENCH);
    const std::optional<Speeds> reference = runLlamaBench(tool, path, threads);
    if (!reference) {
        std::printf("llama-bench at %s did not run; no comparison\n", qPrintable(tool));
        return 0;
    }
    std::printf("llama-bench: prompt %8.1f tok/s, generation %6.2f tok/s (mean of %d)\n", reference->prompt,
                reference->generation, repetitions);
    std::printf("ratio:       prompt %.3f×, generation %.3f× (aim: 0.95× or more)\n", ours.prompt / reference->prompt,
                ours.generation / reference->generation);
    return 0;
}
