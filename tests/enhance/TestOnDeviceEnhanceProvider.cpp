// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "core/TranscriptChunker.h"
#include "enhance/EnhanceRun.h"
#include "enhance/OnDeviceEnhanceProvider.h"
#include "ondevice/LocalModelLoader.h"
#include "support/QwenFixtureModel.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using test::QwenFixtureModel;

namespace {

// Checks how OnDeviceEnhanceProvider fits a request into a model with a limited context window.
// The whole prompt goes out first; only when it overflows and the request allows chunking is the
// transcript cut up and sent piece by piece, and the outputs are joined with blank lines. Tests
// script a FakeSystemModel, wrap it in a provider and let run() spin the event loop until an
// Enhanced holds the outcome. Because the fake keeps the prompts it was given, a test can compare
// both what was sent and what came back. The last test swaps the fake for a tiny model file on
// disk.
const QString snippet = QStringLiteral("Allergy: penicillin.");

/// A system model that overflows on prompts longer than `window` characters and otherwise replies
/// "[n]" + the prompt's first word, streamed as three growing snapshots.
struct FakeSystemModel {
    // The default is far longer than the prompts sent to the fake here, so a test sees an overflow
    // only after lowering it.
    qsizetype window = 1'000'000;
    // The whole prompt is call 0, so in a chunked run the first chunk is call 1 and the second is
    // call 2.
    int failOnCall = -1; ///< 0-based call that fails with a decoding error
    // When set, it replaces the generated reply on every call that neither overflows nor fails.
    std::optional<QString> fixedReply;
    SystemLanguageModel::Availability availability;
    QStringList prompts;

    // Both lambdas hold a pointer to this object, so the fake must stay in place and outlive the
    // provider built from it. They read the fields at call time, which lets a test change window
    // or failOnCall after building the model.
    OnDeviceEnhanceProvider::Model model() {
        OnDeviceEnhanceProvider::Model model;
        model.availability = [this] { return availability; };
        model.generate = [this](const QString&, const QString& prompt, const GenerationOptions&,
                                LanguageModelSession::Snapshot onSnapshot, LanguageModelSession::Progress,
                                QObject* context, const CancelToken&, LanguageModelSession::Done done) {
            // Taken before the prompt is appended, which makes the count zero-based to match
            // failOnCall.
            const int call = int(prompts.size());
            prompts.append(prompt);
            GenerationResult result =
                fixedReply.value_or(QStringLiteral("[%1]%2").arg(call).arg(prompt.section(QLatin1Char(' '), 0, 0)));
            // The window is tested first, so a call that both overflows and matches failOnCall
            // reports the overflow.
            if (prompt.size() > window)
                result = GenerationError{
                    GenerationError::Kind::exceededContextWindowSize, QStringLiteral("5000 > 4096"), {}};
            else if (call == failOnCall)
                result = GenerationError{GenerationError::Kind::failed, QStringLiteral("decode"),
                                         Error::failure(QStringLiteral("The system model could not decode."))};
            // An error result holds no string, so a failed call streams nothing before it
            // completes.
            if (const QString* reply = std::get_if<QString>(&result); reply && onSnapshot) {
                // For "[0]Chest" the snapshots are "[", "[0" and "[0]Chest": each repeats the text
                // so far rather than adding a piece.
                for (int end : {1, 2, int(reply->size())})
                    onSnapshot(reply->left(end));
            }
            // The snapshots above run inside generate itself, while completion is handed to postTo
            // with the caller's context; the tests therefore need a running event loop to see a
            // result.
            postTo(context, [done, result] { done(result); });
        };
        return model;
    }
};

// The outcome of one run: result stays empty until the provider completes, and partials keeps each
// streamed text in order of arrival.
struct Enhanced {
    std::optional<Result<EnhanceResponse>> result;
    QStringList partials;
};

/// A clock that stands still: only the first snapshot of each session passes the limiter.
double stoppedClock() { return 1.0; }

/// Sentences "Word0 is fine." … "WordN is fine." (15 characters each).
QString sentences(int count) {
    QStringList out;
    // The digit wraps at ten to keep each sentence at 14 characters. With the joining space, 90
    // sentences make 90 * 15 - 1 = 1349 characters.
    for (int i = 0; i < count; ++i)
        out.append(QStringLiteral("Word%1 is fine.").arg(i % 10));
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestOnDeviceEnhanceProvider : public QObject {
    Q_OBJECT

    static bool run(OnDeviceEnhanceProvider& provider, EnhanceRequest request, Enhanced& into) {
        // A callback set by the test is kept. Otherwise partials are collected in the caller's
        // Enhanced, which is captured by reference and has to outlive the run.
        if (!request.onPartialText)
            request.onPartialText = [&into](const QString& text) { into.partials.append(text); };
        provider.enhance(std::move(request), CancelToken(),
                         [&into](Result<EnhanceResponse> result) { into.result = result; });
        // Returns false if no result came within a minute, so callers check it before they
        // dereference into.result.
        return QTest::qWaitFor([&] { return into.result.has_value(); }, 60'000);
    }

    // With the stopped clock as default, a test sees a predictable set of partials unless it
    // passes a clock of its own.
    static OnDeviceEnhanceProvider provider(FakeSystemModel& fake, StreamRateLimiter::Uptime clock = stoppedClock) {
        return OnDeviceEnhanceProvider({fake.model(), std::move(clock)});
    }

private Q_SLOTS:
    // An empty detail marks a row that must succeed; the other rows expect length 0, which is not
    // compared.
    void theBudgetSetsTheChunkLength_data() {
        QTest::addColumn<int>("instructionChars");
        QTest::addColumn<int>("blockChars");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QString>("detail");
        // Compared with the next row, 1,400 characters of instructions cost 11424 - 10234 = 1190
        // characters of chunk.
        QTest::newRow("1,400 characters") << 1400 << 0 << qint64(10234) << QString();
        QTest::newRow("no instructions") << 0 << 0 << qint64(11424) << QString();
        // This row and the next pin the cut-off: 12739 characters of instructions still leave a
        // chunk of 597, and a single character more is refused instead of yielding a slightly
        // shorter chunk.
        QTest::newRow("smallest budget") << 12739 << 0 << qint64(597) << QString();
        QTest::newRow("one token short") << 12740 << 0 << qint64(0)
                                         << QStringLiteral(
                                                "system prompt alone is ~3640 tokens \u2014 chunking can't help");
        // The snippet block is sent with every chunk, so its estimate comes off the budget.
        QTest::newRow("snippets take their share") << 1400 << 700 << qint64(9639) << QString();
        // Neither part is too long alone: 12100 characters of instructions are below the limit of
        // the rows above. The 700 characters of snippets tip it over, and the wording then names
        // both parts.
        QTest::newRow("snippets overflow")
            << 12100 << 700 << qint64(0)
            << QStringLiteral("system prompt and context snippets are ~3657 tokens \u2014 "
                              "chunking can't help");
    }

    void theBudgetSetsTheChunkLength() {
        QFETCH(int, instructionChars);
        QFETCH(int, blockChars);
        QFETCH(qint64, length);
        QFETCH(QString, detail);
        const Result<qint64> result = OnDeviceEnhanceProvider::chunkLength(QString(instructionChars, QLatin1Char('x')),
                                                                           QString(blockChars, QLatin1Char('s')));
        // Success must go with an empty detail, so a row that wrongly succeeds or fails stops
        // here, before value() or error() is read.
        QCOMPARE(result.ok(), detail.isEmpty());
        if (result) {
            QCOMPARE(result.value(), length);
        } else {
            QCOMPARE(result.error().detail, detail);
            QVERIFY(
                result.error().message.startsWith(QStringLiteral("The system model has a 4,096-token context limit")));
            // The detail is also shown to the user, in parentheses after the general sentence.
            QVERIFY(result.error().message.contains(QLatin1Char('(') + detail + QLatin1Char(')')));
        }
    }

    void anOverflowWithoutChunkingIsTheWindowError() {
        FakeSystemModel fake;
        // The 20 sentences come to 299 characters, well over this window.
        fake.window = 100;
        OnDeviceEnhanceProvider onDevice = provider(fake);
        EnhanceRequest request;
        request.transcript = sentences(20);
        Enhanced enhanced;
        QVERIFY(run(onDevice, request, enhanced));
        QVERIFY(!enhanced.result->ok());
        QVERIFY(enhanced.result->error().message.contains(QStringLiteral("4,096-token context limit")));
        // The numbers come from the detail of the fake's GenerationError, which shows that the
        // model's own text is carried into the message.
        QVERIFY(enhanced.result->error().message.contains(QStringLiteral("(5000 > 4096)")));
        // A single prompt proves that nothing was retried in pieces when chunking was not asked
        // for.
        QCOMPARE(fake.prompts.size(), 1);
    }

    void chunksStreamBehindTheEarlierOutputs_data() {
        QTest::addColumn<bool>("everySnapshot");
        QTest::newRow("clock stands still") << false;
        QTest::newRow("every snapshot due") << true;
    }

    void chunksStreamBehindTheEarlierOutputs() {
        QFETCH(bool, everySnapshot);
        // Instructions that leave a 600-character chunk once the snippet block's share is taken.
        const QString instructions(12684, QLatin1Char('i'));
        // With an empty transcript the user message is just the snippet block, the same text that
        // is expected after each chunk below.
        const QString block = enhanceUserMessage(QString(), {snippet});
        const qint64 length = OnDeviceEnhanceProvider::chunkLength(instructions, block).value();
        QCOMPARE(length, qint64(600));
        FakeSystemModel fake;
        // Just wide enough for the longest chunk plus the block, so chunks pass while the whole
        // prompt, with 1349 characters of transcript, overflows.
        fake.window = length + block.size();
        // Shared so that copies of the clock lambda advance the same counter; each reading is one
        // later than the last.
        auto now = std::make_shared<double>(0);
        OnDeviceEnhanceProvider onDevice = everySnapshot ? provider(fake, [now] { return *now += 1; }) : provider(fake);
        EnhanceRequest request;
        request.transcript = sentences(90); // ~1,350 characters: three chunks
        request.systemPrompt = instructions;
        request.contextSnippets = {snippet};
        request.allowsChunking = true;
        Enhanced enhanced;
        QVERIFY(run(onDevice, request, enhanced));
        QVERIFY(enhanced.result->ok());

        // The whole prompt once, then each chunk with the whole snippet block.
        const QStringList chunks = TranscriptChunker::chunk(request.transcript, length);
        QCOMPARE(chunks.size(), 3);
        // The first prompt is the full message that overflows; it produces no output and no
        // partial, but it does use up call 0.
        QStringList sent{enhanceUserMessage(request.transcript, request.contextSnippets)};
        QStringList outputs;
        for (const QString& chunk : chunks) {
            sent.append(chunk + block);
            // Numbering starts at [1] because call 0 was the overflowing prompt, so the first
            // output is "[1]Word0".
            outputs.append(QStringLiteral("[%1]%2").arg(outputs.size() + 1).arg(chunk.section(QLatin1Char(' '), 0, 0)));
        }
        QCOMPARE(fake.prompts, sent);
        QStringList expected;
        QString prefix;
        for (const QString& output : outputs) {
            // The first snapshot of a chunk passes even with the clock stopped, since each chunk
            // is a session of its own. After "[1]Word0" the next partial is therefore "[1]Word0",
            // a blank line and "[".
            expected.append(prefix + output.left(1));
            if (everySnapshot)
                expected.append(prefix + output.left(2));
            // Sent even when the limiter held back the later snapshots, so the next chunk never
            // builds on text the reader has not seen in full.
            expected.append(prefix + output);
            if (everySnapshot)
                expected.append(prefix + output); // each chunk's final text goes out once more
            prefix += output + QStringLiteral("\n\n");
        }
        QCOMPARE(enhanced.partials, expected);
        QCOMPARE(enhanced.result->value().enhancedText, outputs.join(QStringLiteral("\n\n")));
        // The last partial equals the final text, so the display does not jump when the result
        // arrives.
        QCOMPARE(enhanced.partials.last(), enhanced.result->value().enhancedText);
        QCOMPARE(enhanced.result->value().modelLabel, OnDeviceEnhanceProvider::modelLabel());
        QVERIFY(enhanced.result->value().llmCallSeconds.has_value());
    }

    // A prompt that fits gets no closing partial: the stopped clock lets "[" through, holds back
    // the two longer snapshots, and the full text arrives only in the result.
    void withoutChunksTheReplyMayOutrunThePartials() {
        FakeSystemModel fake;
        OnDeviceEnhanceProvider onDevice = provider(fake);
        EnhanceRequest request;
        request.transcript = QStringLiteral("Chest pain.");
        Enhanced enhanced;
        QVERIFY(run(onDevice, request, enhanced));
        QCOMPARE(enhanced.partials, QStringList{QStringLiteral("[")});
        QCOMPARE(enhanced.result->value().enhancedText, QStringLiteral("[0]Chest"));
    }

    void aFailedChunkDropsTheOutputs() {
        FakeSystemModel fake;
        // Instructions of 12739 characters give chunks of at most 597, which fit in 700, while the
        // transcript of 1349 does not.
        fake.window = 700;
        fake.failOnCall = 2; // the second chunk
        OnDeviceEnhanceProvider onDevice = provider(fake);
        EnhanceRequest request;
        request.transcript = sentences(90);
        request.systemPrompt = QString(12739, QLatin1Char('i'));
        request.allowsChunking = true;
        Enhanced enhanced;
        QVERIFY(run(onDevice, request, enhanced));
        QVERIFY(!enhanced.result->ok());
        // The first chunk had already succeeded, yet the run ends with the model's error and not
        // with a partial note.
        QCOMPARE(enhanced.result->error().message, QStringLiteral("The system model could not decode."));
        // The overflowing prompt and two chunks. A transcript of 1349 characters needs at least
        // three chunks of 597, so the rest was not sent after the failure.
        QCOMPARE(fake.prompts.size(), 3);
    }

    void anEmptyReplyIsAnError_data() {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<std::optional<QString>>("reply");
        QTest::newRow("blank reply") << QStringLiteral("Chest pain.") << std::optional<QString>(QStringLiteral(" \n "));
        // Overflowing with nothing to chunk: no chunk is sent at all.
        QTest::newRow("no chunk") << QStringLiteral("   ") << std::optional<QString>();
    }

    void anEmptyReplyIsAnError() {
        QFETCH(QString, transcript);
        QFETCH(std::optional<QString>, reply);
        FakeSystemModel fake;
        fake.fixedReply = reply;
        // Every prompt is longer than -1, even an empty one, so the overflow is certain.
        if (!reply)
            fake.window = -1;
        OnDeviceEnhanceProvider onDevice = provider(fake);
        EnhanceRequest request;
        request.transcript = transcript;
        request.allowsChunking = true;
        Enhanced enhanced;
        QVERIFY(run(onDevice, request, enhanced));
        QVERIFY(!enhanced.result->ok());
        QCOMPARE(enhanced.result->error().message, EnhanceRun::emptyReplyError().message);
        // One prompt in both rows: the blank reply is not asked for again, and the blank
        // transcript yields no chunk to follow the overflow.
        QCOMPARE(fake.prompts.size(), 1);
    }

    void reasonsFollowTheLocalModel_data() {
        using Reason = SystemLanguageModel::UnavailableReason;
        QTest::addColumn<int>("reason"); // -1: available
        QTest::addColumn<QString>("text");
        QTest::newRow("available") << -1 << QString();
        QTest::newRow("not downloaded") << int(Reason::notDownloaded)
                                        << QStringLiteral("The local model isn't downloaded yet");
        QTest::newRow("downloading") << int(Reason::downloading)
                                     << QStringLiteral("The local model is still downloading");
        QTest::newRow("failed") << int(Reason::failedToLoad) << QStringLiteral("The local model failed to load");
    }

    void reasonsFollowTheLocalModel() {
        QFETCH(int, reason);
        QFETCH(QString, text);
        FakeSystemModel fake;
        // For -1 the availability keeps its default, which has to count as available.
        if (reason >= 0)
            fake.availability.reason = SystemLanguageModel::UnavailableReason(reason);
        const OnDeviceEnhanceProvider onDevice = provider(fake);
        // No reason is folded into an empty text so that one column serves all rows.
        QCOMPARE(onDevice.unavailableReason().value_or(QString()), text);
    }

    void theRealWindowOverflowsOnTheTinyModel() {
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("settings.ini")));
        LocalModelLoader loader(dir.filePath(QStringLiteral("models")));
        const LocalModelSpec spec = LocalModelSpec::utilityModel(settings);
        // The file has to lie in the folder the loader derives from the spec, and that folder must
        // exist before the model is written.
        QVERIFY(QDir().mkpath(loader.modelFolder(spec)));
        QVERIFY(QwenFixtureModel::write(loader.modelFolder(spec) + QStringLiteral("/model.gguf"),
                                        QwenFixtureModel::tiny()));
        OnDeviceEnhanceProvider onDevice(
            {OnDeviceEnhanceProvider::Model::of(SystemLanguageModel(loader.systemModelWeights(spec))), {}});
        QCOMPARE(onDevice.unavailableReason(), std::optional<QString>());
        EnhanceRequest request;
        // This makes 20,000 characters. Chunking is left off, so the overflow surfaces as the
        // error instead of leading to smaller prompts.
        request.transcript = QStringLiteral(" pain").repeated(4000);
        Enhanced enhanced;
        QVERIFY(run(onDevice, request, enhanced));
        QVERIFY(!enhanced.result->ok());
        QVERIFY2(enhanced.result->error().message.contains(QStringLiteral("4,096-token context limit")),
                 qPrintable(enhanced.result->error().message));
    }
};

// Starts a QCoreApplication without a GUI, which supplies the event loop that run() waits on.
QTEST_GUILESS_MAIN(TestOnDeviceEnhanceProvider)
#include "TestOnDeviceEnhanceProvider.moc"
