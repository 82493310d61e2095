// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LlamaContext.h"
#include "platform/LlamaModel.h"
#include "support/QwenFixtureModel.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace vantrel;
using test::QwenFixtureModel;

// Runs LlamaModel and LlamaContext against tiny fixture models written on demand, covering the
// chat template, the reasons generation stops, worker threads, streamed pieces, prompt reuse and
// idle contexts. fixture() writes a model into the shared temporary folder, load() opens it, and
// prompt() passes the text through the model's chat template and tokenizes it. The tests then get
// a context, either from the model's takeContext or from LlamaContext::create, and check what
// generate returns. Fixed seeds or a temperature of zero make the runs that compare exact results
// repeatable.
class TestLlamaRuntime : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The file name is the cache key: an existing file is returned whatever the dimensions say, so
    // a test with other dimensions needs another name. A failed write is just logged and the path
    // still returned, so the failure shows when the model is loaded.
    QString fixture(const QString& name, QwenFixtureModel::Dimensions dimensions) {
        const QString path = m_dir.filePath(name);
        if (!QFile::exists(path) && !QwenFixtureModel::write(path, dimensions))
            qWarning("fixture model not written to %s", qPrintable(path));
        return path;
    }

    // The logit is part of the file name, so 0 and 10 give tiny-0.gguf and tiny-10.gguf and
    // neither test gets the other's model. A load error is logged and becomes a null pointer.
    std::shared_ptr<const LlamaModel> load(float endOfTurnLogit = 0.0f) {
        QwenFixtureModel::Dimensions dimensions = QwenFixtureModel::tiny();
        dimensions.endOfTurnLogit = endOfTurnLogit;
        auto model = LlamaModel::load(fixture(QStringLiteral("tiny-%1.gguf").arg(endOfTurnLogit), dimensions));
        if (!model)
            qWarning() << model.error().message << model.error().detail;
        return model ? model.value() : nullptr;
    }

    // Linux keeps one folder per thread in /proc/self/task, so the count includes the main thread.
    static int threadsOfThisProcess() {
        return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    }

    // The system text is fixed, so two prompts for the same model begin with the same tokens; the
    // shared-prefix test depends on that. The model must have a chat template, since the result is
    // unwrapped without a check.
    std::vector<int32_t> prompt(const LlamaModel& model, const QString& user) {
        return model.tokenize(model.chatPrompt(QStringLiteral("Write a clinical note."), user).value());
    }

private Q_SLOTS:
    void chatPromptFollowsTheModelsTemplate() {
        auto model = load();
        QVERIFY(model);
        Result<std::string> text = model->chatPrompt(QStringLiteral("Be brief."), QStringLiteral("Chest pain."));
        QVERIFY(text);
        QCOMPARE(QString::fromStdString(text.value()),
                 QStringLiteral("<|im_start|>system\nBe brief.<|im_end|>\n<|im_start|>user\nChest pain.<|im_end|>\n"
                                "<|im_start|>assistant\n"));
        // The template's markers are single special tokens, not spelled out.
        const std::vector<int32_t> tokens = model->tokenize("<|im_start|>user");
        // One token for the marker and one for the word after it.
        QCOMPARE(tokens.size(), size_t(2));
        QVERIFY(model->endsGeneration(model->tokenize("<|im_end|>").front()));
    }

    void aModelWithoutChatTemplateIsRefused() {
        QwenFixtureModel::Dimensions dimensions = QwenFixtureModel::tiny();
        dimensions.chatTemplate = false;
        auto model = LlamaModel::load(fixture(QStringLiteral("no-template.gguf"), dimensions));
        // The refusal comes from load itself, before a prompt is built or a context taken.
        QVERIFY(!model);
        QCOMPARE(model.error().message, QStringLiteral("The local model has no chat template, so it cannot be used."));
    }

    void generationFillsTheContextAndStopsAtItsEnd() {
        auto model = load();
        auto context = model->takeContext(96, 2);
        QVERIFY(context);
        const std::vector<int32_t> tokens = prompt(*model, QStringLiteral("The patient reports chest pain."));
        LlamaContext::Sampling sampling;
        sampling.temperature = 1.0f;
        // The seed matters: the run must not sample an end-of-turn token before the window is
        // full, or the stop reason would differ.
        sampling.seed = 3;
        auto outcome = context.value()->generate(tokens, sampling, {}, nullptr);
        QVERIFY(outcome);
        QCOMPARE(outcome.value().stop, LlamaContext::Stop::contextFull);
        // Every position of the window holds a token; the last sampled one needs no room.
        QCOMPARE(outcome.value().generatedTokens, 96 - int(tokens.size()) + 1);
        QVERIFY(!outcome.value().text.empty());
    }

    // Starting and joining the workers for every token made generation several times slower than the engine's
    // own tools: they now live with the context.
    void theWorkersLiveAsLongAsTheContext() {
        auto model = load();
        QVERIFY(model);
        // Counted after the model is loaded, so threads that loading may have started belong to
        // the baseline.
        const int before = threadsOfThisProcess();
        const int threads = 3;
        auto context = LlamaContext::create(*model, 96, threads);
        QVERIFY(context);
        // The calling thread does a share of the work, so three compute threads add two to the
        // process.
        QCOMPARE(threadsOfThisProcess(), before + threads - 1);
        LlamaContext::Sampling sampling;
        sampling.seed = 5;
        QList<int> seenBetweenTokens;
        // The second turn shows that another generate call on the same context neither adds
        // workers nor replaces them with a different number.
        for (int turn = 0; turn < 2; ++turn) {
            auto outcome = context.value()->generate(
                prompt(*model, QStringLiteral("Chest pain.")), sampling,
                [&](const std::string&) { seenBetweenTokens << threadsOfThisProcess(); }, nullptr);
            QVERIFY(outcome);
        }
        QVERIFY(!seenBetweenTokens.isEmpty());
        QVERIFY(std::all_of(seenBetweenTokens.begin(), seenBetweenTokens.end(),
                            [&](int seen) { return seen == before + threads - 1; }));
        QCOMPARE(threadsOfThisProcess(), before + threads - 1);
        // Destroying the context must also end its workers before it returns, because the count is
        // read immediately afterwards.
        context.value().reset();
        QCOMPARE(threadsOfThisProcess(), before);
    }

    void aPromptThatFillsTheContextFails() {
        auto model = load();
        auto context = model->takeContext(16, 2);
        const std::vector<int32_t> tokens = prompt(*model, QStringLiteral("A long dictation."));
        // Guards the test's own premise: a shorter prompt would leave room in the window and
        // generate could succeed.
        QVERIFY(tokens.size() >= 16);
        auto outcome = context.value()->generate(tokens, {}, {}, nullptr);
        QVERIFY(!outcome);
        QCOMPARE(outcome.error().message, QStringLiteral("The text is too long for the model's context of 16 tokens."));
    }

    void theEndOfTurnTokenEndsGenerationUnseen() {
        // The raised logit makes the end-of-turn token far likelier than in the default fixture,
        // so the reply ends well before the 512-token window is full.
        auto model = load(10.0f);
        auto context = model->takeContext(512, 2);
        LlamaContext::Sampling sampling;
        sampling.temperature = 1.0f;
        sampling.seed = 11;
        auto outcome = context.value()->generate(prompt(*model, QStringLiteral("Hello.")), sampling, {}, nullptr);
        QVERIFY(outcome);
        QCOMPARE(outcome.value().stop, LlamaContext::Stop::endOfGeneration);
        QVERIFY(outcome.value().text.find("<|im_end|>") == std::string::npos);
        QVERIFY(outcome.value().generatedTokens < 512);
    }

    void cancellingStopsBeforeTheNextToken() {
        auto model = load();
        auto context = model->takeContext(512, 2);
        std::atomic_bool cancelled{false};
        int pieces = 0;
        LlamaContext::Sampling sampling;
        sampling.temperature = 1.0f;
        auto outcome = context.value()->generate(
            prompt(*model, QStringLiteral("Hello.")), sampling,
            [&](const std::string&) {
                // The flag is raised from inside the third callback, so a fourth piece would mean
                // that generation went on after cancellation.
                if (++pieces == 3)
                    cancelled = true;
            },
            &cancelled);
        QVERIFY(outcome);
        QCOMPARE(outcome.value().stop, LlamaContext::Stop::cancelled);
        QCOMPARE(pieces, 3);
    }

    // The random model picks tokens from the whole vocabulary, many of them parts of multi-byte characters:
    // no piece may end inside a character that the next piece completes.
    void noPieceSplitsACharacter() {
        auto model = load();
        auto context = model->takeContext(400, 2);
        LlamaContext::Sampling sampling;
        sampling.temperature = 1.5f;
        sampling.seed = 5;
        QString decodedPieces;
        std::string joined;
        auto outcome = context.value()->generate(
            prompt(*model, QStringLiteral("Hello.")), sampling,
            [&](const std::string& piece) {
                // Each piece is decoded alone and compared below with the decoding of all bytes
                // together. If é (bytes C3 A9) were cut in two, each half would decode to a
                // replacement character here but to é in the joined text, and the strings would
                // differ.
                decodedPieces += QString::fromStdString(piece);
                joined += piece;
            },
            nullptr);
        QVERIFY(outcome);
        QCOMPARE(decodedPieces, QString::fromStdString(joined));
        // The streamed pieces add up to exactly the text in the outcome, so a caller may use
        // either.
        QCOMPARE(joined, outcome.value().text);
    }

    // Turns of one session share their instructions: a later turn reads only what follows the shared
    // stretch, and answers exactly as a fresh context would.
    void aLaterTurnReadsOnlyWhatFollowsTheSharedPrefix() {
        QwenFixtureModel::Dimensions dimensions = QwenFixtureModel::tiny();
        dimensions.layerSpread = 0.5f;
        auto loaded = LlamaModel::load(fixture(QStringLiteral("context-bound.gguf"), dimensions));
        QVERIFY(loaded);
        const std::shared_ptr<const LlamaModel> model = loaded.value();
        const std::vector<int32_t> first = prompt(*model, QStringLiteral("The patient reports chest pain."));
        const std::vector<int32_t> second = prompt(*model, QStringLiteral("Shortness of breath on exertion."));
        // The index of the first differing token, which is also the number of tokens both prompts
        // share.
        const auto shared =
            int(std::mismatch(first.begin(), first.end(), second.begin(), second.end()).first - first.begin());
        QVERIFY(shared > 10);
        LlamaContext::Sampling greedy;
        // Temperature zero picks the likeliest token each time, so replies from two contexts can
        // be compared word for word.
        greedy.temperature = 0.0f;
        auto turns = LlamaContext::create(*model, 64, 2);
        // This context sees just the second prompt, so its reply is the reference for the one that
        // reuses cached tokens.
        auto fresh = LlamaContext::create(*model, 64, 2);
        QVERIFY(turns && fresh);

        auto opening = turns.value()->generate(first, greedy, {}, nullptr);
        QVERIFY(opening);
        QCOMPARE(opening.value().reusedPromptTokens, 0);
        auto expected = fresh.value()->generate(second, greedy, {}, nullptr);
        QVERIFY(expected);
        QVERIFY(!expected.value().text.empty());

        auto next = turns.value()->generate(second, greedy, {}, nullptr);
        QVERIFY(next);
        QCOMPARE(next.value().reusedPromptTokens, shared);
        QCOMPARE(next.value().text, expected.value().text);

        // The same prompt again: all of it but the last token, which gives the logits, comes from the cache,
        // and what the previous reply left behind it is dropped.
        auto repeated = turns.value()->generate(second, greedy, {}, nullptr);
        QVERIFY(repeated);
        // A 40-token prompt would reuse 39 tokens and read one again.
        QCOMPARE(repeated.value().reusedPromptTokens, int(second.size()) - 1);
        QCOMPARE(repeated.value().text, expected.value().text);
    }

    void anIdleContextIsReusedUntilFreed() {
        auto model = load();
        auto first = model->takeContext(128, 2);
        // Kept for comparing addresses alone; ownership goes back to the model on the next line.
        LlamaContext* kept = first.value().get();
        model->returnContext(std::move(first.value()));
        auto again = model->takeContext(128, 2);
        QCOMPARE(again.value().get(), kept);
        model->returnContext(std::move(again.value()));
        // One context is freed, not two, because the second take reused the first one's. The next
        // call finds nothing idle and returns 0.
        QCOMPARE(model->freeIdleContexts(), 1);
        QCOMPARE(model->freeIdleContexts(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLlamaRuntime)
#include "TestLlamaRuntime.moc"
