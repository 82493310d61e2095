// SPDX-License-Identifier: GPL-3.0-or-later
// The privacy pre-pass on a dictation of 10,000 words: the pattern sweep, then the whole pre-pass as an
// enhance runs it with an on-device check (played at once) that reports 50 identifiers: registration, mapping
// to the written text, the name-like words and redaction; each should take under 20 ms of work. How the
// pattern sweep grows from 1× to 10× the dictation, beside a word sweep of the same text, and the pre-pass
// without a model at 2,000 and 20,000 words (aim: 20,000 words within 12× of 2,000). Then the patterns' recall
// per category on the synthetic corpus (names and addresses are the on-device model's job).
//
// With a GGUF path as argument (written first, as a random model of Qwen3 4B's shape, when the file is
// missing: ~2.5 GB, for a local run, not CI), the on-device pass is timed on its first chunks too, and the
// time for 10,000 words is extrapolated from them.

#include "TextSweep.h"
#include "core/TranscriptChunker.h"
#include "enhance/EntityMap.h"
#include "enhance/OnDeviceAnalysisPass.h"
#include "enhance/SensitivePatterns.h"
#include "enhance/TranscriptPreprocessor.h"
#include "platform/LlamaModel.h"
#include "platform/SystemLanguageModel.h"
#include "support/FakeAnalysisModel.h"
#include "support/PrivacyCorpus.h"
#include "support/QwenFixtureModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <cstdio>

using namespace vantrel;

namespace {

/// The corpus dictations repeated until the text has `words` words.
QString dictation(int words) {
    QStringList text;
    const QList<test::CorpusDictation> corpus = test::privacyCorpus();
    for (qsizetype i = 0; text.size() < words; ++i)
        text += corpus.at(i % corpus.size()).text.split(QLatin1Char(' '));
    return text.mid(0, words).join(QLatin1Char(' '));
}

double milliseconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

constexpr int timedChunks = 3;

/// The pre-pass as an enhance runs it (on its worker, awaited here) with `model` as the on-device check.
double prepassMs(QCoreApplication& app, const QString& text, const OnDeviceAnalysisPass::Model& model,
                 qsizetype* entities = nullptr) {
    TranscriptPreprocessor::Options options;
    options.redact = true;
    return bench::bestMs(3, [&] {
        bool done = false;
        TranscriptPreprocessor::preprocess(model, text, options, {}, &app, CancelToken(),
                                           [&](TranscriptPreprocessor::PreprocessingResult result) {
                                               if (entities)
                                                   *entities = result.entityMap.entries().size();
                                               done = true;
                                           });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
}

const OnDeviceAnalysisPass::Model noModel{[] { return false; }, {}};

/// Starts timing the on-device pass over the first chunks of `text` on the model at `path`, which quits the
/// application when done; false when the model cannot be had.
bool benchOnDevicePass(QCoreApplication& app, const QString& path, const QString& text) {
    if (!QFileInfo::exists(path) && !test::QwenFixtureModel::write(path, test::QwenFixtureModel::qwen3FourB())) {
        std::printf("on-device pass: could not write %s\n", qPrintable(path));
        return false;
    }
    auto loaded = LlamaModel::load(path);
    if (!loaded) {
        std::printf("on-device pass: %s\n", qPrintable(loaded.error().message));
        return false;
    }
    SystemLanguageModel::Weights weights;
    weights.availability = [] { return SystemLanguageModel::Availability{}; };
    weights.acquire = [model = loaded.value()](QObject* context, const CancelToken&,
                                               SystemLanguageModel::WeightsDone done) {
        postTo(context, [model, done] { done(model); });
    };
    static const SystemLanguageModel systemModel(std::move(weights));
    const QStringList chunks = TranscriptChunker::chunk(text, OnDeviceAnalysisPass::chunkBudget);
    const QString sample = chunks.mid(0, timedChunks).join(QLatin1Char(' '));
    OnDeviceAnalysisPass::analyze(
        OnDeviceAnalysisPass::systemModel(systemModel), sample, {}, &app, CancelToken(),
        [&app, total = chunks.size()](Result<OnDeviceAnalysisPass::Analysis> analysis) {
            if (!analysis) {
                std::printf("on-device pass: %s\n", qPrintable(analysis.error().message));
                return app.exit(1);
            }
            const double perChunk = analysis.value().seconds / double(std::max<qint64>(1, analysis.value().chunkCount));
            std::printf("on-device pass: %.1f s per chunk over %lld model turn(s); 10,000 words (%lld chunks) "
                        "extrapolated: %.0f s\n",
                        perChunk, qlonglong(analysis.value().chunkCount), qlonglong(total), perChunk * double(total));
            app.exit(0);
        });
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString text = dictation(10000);
    QElapsedTimer timer;

    detectSensitivePatterns(QString()); // the patterns are compiled once, on first use
    timer.start();
    const QList<DetectedSpan> patternSpans = detectSensitivePatterns(text);
    std::printf("pattern sweep, 10,000 words: %.2f ms, %lld span(s) (target: under 20 ms)\n", milliseconds(timer),
                qlonglong(patternSpans.size()));

    QList<DetectedSpan> deviceSpans;
    for (const test::CorpusDictation& corpusDictation : test::privacyCorpus()) {
        for (const DetectedSpan& span : corpusDictation.gold)
            deviceSpans.append(span);
    }
    while (deviceSpans.size() < 50)
        deviceSpans += deviceSpans;
    deviceSpans = deviceSpans.mid(0, 50);
    // The check names each of the 50 identifiers in the chunk that holds it, and answers at once.
    const test::FakeAnalysisModel check([&deviceSpans](const QString& chunk, int) -> GenerationResult {
        QList<test::ModelSpan> found;
        for (const DetectedSpan& span : deviceSpans) {
            if (chunk.contains(span.text))
                found.append({rawValue(span.type), span.text, {}});
        }
        return test::analysisJson(found);
    });
    qsizetype entities = 0;
    const double withCheck = prepassMs(app, text, check.model(), &entities);
    const double checkAlone = bench::bestMs(3, [&] {
        bool done = false;
        OnDeviceAnalysisPass::analyze(check.model(), text, {}, &app, CancelToken(),
                                      [&](Result<OnDeviceAnalysisPass::Analysis>) { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    std::printf("pre-pass with the check reporting 50 identifiers, 10,000 words, %lld pattern span(s): %.2f ms in "
                "all, %.2f ms of it the check's turns played at once; the rest %.2f ms, %lld entit(ies) (target: "
                "under 20 ms)\n",
                qlonglong(patternSpans.size()), withCheck, checkAlone, withCheck - checkAlone, qlonglong(entities));
    EntityMap map;
    for (const DetectedSpan& span : patternSpans + deviceSpans)
        map.registerSpan(span.type, span.text);
    const QString redacted = map.redact(text);
    timer.start();
    map.restore(redacted);
    std::printf("restoration of the redacted text: %.2f ms\n", milliseconds(timer));

    const QString tenfold = dictation(100000);
    const auto patternSweepMs = [](const QString& input) {
        return bench::bestMs(3, [&] { detectSensitivePatterns(input); });
    };
    bench::printGrowth("pattern sweep alone", patternSweepMs(text), bench::wordSweepMs(text), patternSweepMs(tenfold),
                       bench::wordSweepMs(tenfold));
    const double small = prepassMs(app, dictation(2000), noModel);
    const double large = prepassMs(app, dictation(20000), noModel);
    std::printf("pre-pass without a model: 2,000 words %.2f ms, 20,000 words %.2f ms; 10× the text costs %.1f× "
                "(aim: 12× or less)\n",
                small, large, large / small);

    QMap<QString, std::pair<int, int>> recall; // category → found, total
    for (const test::CorpusDictation& corpusDictation : test::privacyCorpus()) {
        QStringList found;
        for (const DetectedSpan& span : detectSensitivePatterns(corpusDictation.text))
            found.append(span.text);
        for (const DetectedSpan& gold : corpusDictation.gold) {
            auto& [hits, total] = recall[rawValue(gold.type)];
            ++total;
            hits += found.contains(gold.text) ? 1 : 0;
        }
    }
    for (auto it = recall.cbegin(); it != recall.cend(); ++it)
        std::printf("pattern recall, %s: %d/%d\n", qPrintable(it.key()), it.value().first, it.value().second);

    if (argc < 2) {
        std::printf("on-device pass: skipped (give a GGUF path to time it)\n");
        return 0;
    }
    if (!benchOnDevicePass(app, QString::fromLocal8Bit(argv[1]), text))
        return 1;
    return app.exec();
}
