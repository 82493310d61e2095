// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/OnDeviceAnalysisPass.h"
#include "platform/LlamaContext.h"
#include "platform/LlamaModel.h"
#include "platform/SystemLanguageModel.h"
#include "support/DeliveredEvents.h"
#include "support/FakeAnalysisModel.h"
#include "support/QwenFixtureModel.h"

#include <QTemporaryDir>
#include <QTest>

#include <new>
#include <stdexcept>

using namespace vantrel;
using test::FakeAnalysisModel;
using test::ModelSpan;

namespace {

/// A sentence of about `length` characters ending with a full stop.
QString sentence(int length) { return QStringLiteral("wordy ").repeated(length / 6).trimmed() + QLatin1Char('.'); }

// Joins `count` sentences with single spaces, giving the pass places to cut. Lengths round down to
// a multiple of six: 450 stays 450, 1000 becomes 996, so sentences(3, 450) has 3 * 450 + 2 = 1352
// characters.
QString sentences(int count, int length) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(sentence(length));
    return out.join(QLatin1Char(' '));
}

} // namespace

// Drives the analysis pass mostly with a FakeAnalysisModel, whose function receives each chunk and
// a turn number counted from 1 and returns a reply, an overflow or an error, or throws. The
// private analyze() turns the callback interface into a plain return value, and the tests then
// look at the result, the chunks the fake was shown and the progress lines. Reply filtering is
// tested on readReply directly, without a model. The last test runs a tiny real model through the
// same path.
class TestOnDeviceAnalysisPass : public QObject {
    Q_OBJECT

    QObject m_context;
    // Progress lines of the latest analyze() call, in order of arrival. Qt Test runs every slot on
    // the same object, so analyze() clears the list first; otherwise lines of an earlier row would
    // be counted.
    QStringList m_progress;

    // Runs the pass and keeps the event loop turning until the result arrives, so tests can read
    // it like a return value. Trouble with the delivery itself, no answer or more than one, comes
    // back as a failed Result with its own text.
    Result<OnDeviceAnalysisPass::Analysis> analyze(const OnDeviceAnalysisPass::Model& model,
                                                   const QString& transcript) {
        m_progress.clear();
        std::optional<Result<OnDeviceAnalysisPass::Analysis>> outcome;
        int answers = 0;
        OnDeviceAnalysisPass::analyze(
            model, transcript, [this](const QString& line) { m_progress.append(line); }, &m_context, CancelToken(),
            [&](Result<OnDeviceAnalysisPass::Analysis> result) {
                ++answers;
                outcome = std::move(result);
            });
        // Waits at most two minutes, but returns as soon as the callback has filled `outcome`.
        // qWaitFor processes events meanwhile, which posted answers need in order to arrive.
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 120'000))
            return Error::failure(QStringLiteral("no answer"));
        if (!test::processEventsUntilQuiet()) // a second answer would be posted by now
            return Error::failure(QStringLiteral("the event loop never went quiet"));
        // A second answer would overwrite the first in `outcome` and go unnoticed, so the count is
        // checked as well as the value.
        if (answers != 1)
            return Error::failure(QStringLiteral("answered %1 times").arg(answers));
        return *outcome;
    }

    /// Overflows on chunks longer than `length`, at turn `onlyAtTurn` alone when that is not 0.
    static FakeAnalysisModel overflowingAbove(qsizetype length, int onlyAtTurn = 0) {
        // Captured by value because the function runs long after this helper has returned. With
        // (700, 0) every chunk over 700 characters overflows; with (0, 2) the second turn alone
        // does, whatever its length.
        return FakeAnalysisModel([length, onlyAtTurn](const QString& chunk, int turn) -> GenerationResult {
            if (chunk.size() > length && (onlyAtTurn == 0 || turn == onlyAtTurn))
                return test::overflow();
            // A well-formed reply without spans, so chunks that fit succeed and add nothing to the
            // result.
            return test::analysisJson({});
        });
    }

private Q_SLOTS:
    void anEmptyTranscriptAsksNothing() {
        FakeAnalysisModel fake;
        // Blanks and a line feed count as empty: the pass succeeds with zero chunks and never
        // turns to the model.
        const auto result = analyze(fake.model(), QStringLiteral("  \n "));
        QVERIFY(result);
        QCOMPARE(result.value().chunkCount, 0);
        QCOMPARE(result.value().seconds, 0.0);
        QVERIFY(fake.chunks().isEmpty());

        // Availability outranks emptiness: this transcript is empty too, yet the answer is an
        // error, not a success with zero chunks.
        fake.setAvailable(false);
        const auto unavailable = analyze(fake.model(), QString());
        QVERIFY(!unavailable);
        QCOMPARE(unavailable.error(), OnDeviceAnalysisPass::modelUnavailableError());
        QVERIFY(fake.chunks().isEmpty());
    }

    void anOverflowingChunkIsHalvedAndEveryPieceCounts_data() {
        QTest::addColumn<QString>("transcript");
        // This column and the next become the two arguments of overflowingAbove; a turn of 0 means
        // any turn.
        QTest::addColumn<int>("overflowAbove");
        QTest::addColumn<int>("overflowTurn");
        QTest::addColumn<int>("chunkCount");
        // About 1,350 characters in one chunk; halved against its own length, three sentences fit one each.
        QTest::newRow("three pieces") << sentences(3, 450) << 700 << 0 << 3;
        // Shorter than half the first budget: halved against its own length, it still splits.
        QTest::newRow("a short chunk") << sentences(2, 290) << 400 << 0 << 2;
        // Turn 1 takes the sentence of 1398 characters. Turn 2 gets the other two, 396 + 1 + 396 =
        // 793, and overflows; their halves pass on later turns because only turn 2 is set to fail.
        // That makes 1 + 2 = 3, the overflowed attempt not being counted.
        QTest::newRow("two chunks, the second halved")
            << sentences(1, 1400) + QLatin1Char(' ') + sentences(2, 400) << 0 << 2 << 3;
    }

    void anOverflowingChunkIsHalvedAndEveryPieceCounts() {
        QFETCH(QString, transcript);
        QFETCH(int, overflowAbove);
        QFETCH(int, overflowTurn);
        QFETCH(int, chunkCount);
        FakeAnalysisModel fake = overflowingAbove(overflowAbove, overflowTurn);
        const auto result = analyze(fake.model(), transcript);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        QCOMPARE(result.value().chunkCount, chunkCount);
        // One progress line per chunk of the transcript, none per halved piece.
        QCOMPARE(m_progress.last(),
                 QStringLiteral("Privacy scan (on-device) \u00B7 chunk %1/%1").arg(m_progress.size()));
        // Fewer lines than chunks counted proves that a halving took place: one line against three
        // pieces in the first row, two against three in the last.
        QVERIFY(m_progress.size() < chunkCount);
    }

    void anOverflowHalvingCannotCureFailsThePass_data() {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("detail");
        // How many chunks the model must have been shown, or -1 to leave that open.
        QTest::addColumn<int>("turns");
        // Without a space or full stop there is nowhere to cut, so the pass gives up after a
        // single turn.
        QTest::newRow("one long word") << QStringLiteral("x").repeated(2000)
                                       << QStringLiteral("indivisible chunk: window full") << 1;
        // This text can be cut between words, so it is the limit on halvings that ends the
        // attempt.
        QTest::newRow("four halvings") << sentences(1, 1400) << QStringLiteral("even after 4 halvings: window full")
                                       << -1;
    }

    void anOverflowHalvingCannotCureFailsThePass() {
        QFETCH(QString, transcript);
        QFETCH(QString, detail);
        QFETCH(int, turns);
        // A limit of 0 overflows on every chunk that is not empty, so no piece is ever small
        // enough.
        FakeAnalysisModel fake = overflowingAbove(0);
        const auto result = analyze(fake.model(), transcript);
        QVERIFY(!result);
        QCOMPARE(result.error().message,
                 QStringLiteral("On-device analysis hit the system model's context cap (%1).").arg(detail));
        if (turns > 0)
            QCOMPARE(fake.chunks().size(), turns);
    }

    // Covers two exception types, at the first chunk and at the last. Both must end in the same
    // message, so the exception's own text, such as "tokenizer failed", is not passed on.
    void anExceptionFromTheModelFailsThePass_data() {
        QTest::addColumn<int>("throwingTurn");
        QTest::addColumn<bool>("outOfMemory");
        QTest::newRow("first chunk") << 1 << false;
        QTest::newRow("out of memory in the last chunk") << 3 << true;
    }

    void anExceptionFromTheModelFailsThePass() {
        QFETCH(int, throwingTurn);
        QFETCH(bool, outOfMemory);
        FakeAnalysisModel fake([throwingTurn, outOfMemory](const QString& chunk, int turn) -> GenerationResult {
            if (turn == throwingTurn) {
                // bad_alloc does not derive from runtime_error, so a handler for runtime_error
                // alone would let this one through.
                if (outOfMemory)
                    throw std::bad_alloc();
                throw std::runtime_error("tokenizer failed");
            }
            // The turns before the throw deliver a real span, "wordy", so the row for turn 3 also
            // shows that earlier finds do not turn the failure into a success.
            return test::analysisJson({{QStringLiteral("personName"), chunk.left(5), {}}});
        });
        const auto result = analyze(fake.model(), sentences(3, 1000));
        QVERIFY(!result);
        QCOMPARE(result.error().message,
                 QStringLiteral("The on-device check for names and addresses stopped with an internal error."));
        // The chunk that threw is the last one shown: no later chunk is tried once the pass has
        // failed.
        QCOMPARE(fake.chunks().size(), throwingTurn);
    }

    // A model that fills its list whatever it is shown would double its turns down to single words.
    void anAnswerThatStaysFullFailsAfterBoundedSplits() {
        // Returns exactly piiSpanLimit spans each time, a list that may have been cut short, so
        // the pass splits the chunk and asks again. The text "wor" does stand in the chunk.
        FakeAnalysisModel fake([](const QString& chunk, int) -> GenerationResult {
            QList<test::ModelSpan> full;
            for (int i = 0; i < OnDeviceAnalysisPass::piiSpanLimit; ++i)
                full.append({QStringLiteral("personName"), chunk.left(3), {}});
            return test::analysisJson(full);
        });
        const auto result = analyze(fake.model(), sentences(1, 1000));
        QVERIFY(!result);
        QVERIFY2(result.error().message.contains(QStringLiteral("nothing was sent")),
                 qPrintable(result.error().message));
        // Halving one chunk down d levels takes at most 2^(d+1) - 1 turns, and 2 << d is 2^(d+1).
        // For d = 3 that is 1 + 2 + 4 + 8 = 15, below 16.
        QVERIFY2(fake.chunks().size() < (2 << OnDeviceAnalysisPass::deepestListSplit),
                 qPrintable(QString::number(fake.chunks().size())));
    }

    void aFailingLastChunkDropsEveryChunksSpans() {
        const QString transcript = sentences(5, 1000);
        FakeAnalysisModel fake([](const QString& chunk, int turn) -> GenerationResult {
            // Four chunks have already produced spans when the fifth fails. The caller must get
            // the error and not a partial list, which would look like a complete scan.
            if (turn == 5)
                return GenerationError{GenerationError::Kind::failed, QStringLiteral("decode"),
                                       Error::failure(QStringLiteral("Decoding failed."))};
            return test::analysisJson({{QStringLiteral("personName"), chunk.left(5), {}}});
        });
        const auto result = analyze(fake.model(), transcript);
        QVERIFY(!result);
        // The message comes from the Error carried inside the GenerationError, not from its short
        // "decode" text.
        QCOMPARE(result.error().message, QStringLiteral("Decoding failed."));
        QCOMPARE(fake.chunks().size(), 5);
        QCOMPARE(m_progress.first(), QStringLiteral("Privacy scan (on-device) \u00B7 chunk 1/5"));
        // The last line names chunk 5 although that chunk failed, and the total of 5 was already
        // known at the first line.
        QCOMPARE(m_progress.last(), QStringLiteral("Privacy scan (on-device) \u00B7 chunk 5/5"));
    }

    void keepsOnlySpansThatStandInTheChunk_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("kept");
        // Leaving `replacement` out gives an empty string. In analysisJson the first list holds
        // the personal details and the second the drugs.
        const auto pii = [](const char* type, const char* text, const char* replacement = "") {
            return ModelSpan{QLatin1String(type), QLatin1String(text), QLatin1String(replacement)};
        };
        QTest::newRow("a name") << test::analysisJson({pii("personName", "Anna Quellan")})
                                << QStringList{"personName:Anna Quellan"};
        QTest::newRow("a name given a replacement keeps none")
            << test::analysisJson({pii("personName", "Anna Quellan", "Anne")})
            << QStringList{"personName:Anna Quellan"};
        // The chunk has the date as 12/03/1975. A span must be the chunk's own characters, since a
        // reworded one could not be found there again.
        QTest::newRow("reformatted date") << test::analysisJson({pii("dateOfBirth", "12 March 1975")}) << QStringList{};
        QTest::newRow("other capitals") << test::analysisJson({pii("personName", "anna quellan")}) << QStringList{};
        // The two lists treat a wrong category differently: a drug type among the personal details
        // is dropped, while in the drug list, a few rows below, any entry kept is filed as
        // drugName.
        QTest::newRow("a name filed as a drug")
            << test::analysisJson({pii("drugName", "Anna Quellan")}) << QStringList{};
        QTest::newRow("blank text") << test::analysisJson({pii("address", " ")}) << QStringList{};
        QTest::newRow("unknown category") << test::analysisJson({pii("nickname", "Anna")}) << QStringList{};
        QTest::newRow("a misspelt drug") << test::analysisJson({}, {pii("drugName", "metforman", "metformin")})
                                         << QStringList{"drugName:metforman>metformin"};
        QTest::newRow("a drug filed as a name") << test::analysisJson({}, {pii("personName", "metforman", "metformin")})
                                                << QStringList{"drugName:metforman>metformin"};
        QTest::newRow("only other capitals")
            << test::analysisJson({}, {pii("drugName", "Metforman", "metforman")}) << QStringList{};
        // A drug span exists to correct a spelling, so without a replacement there is nothing to
        // keep.
        QTest::newRow("no replacement") << test::analysisJson({}, {pii("drugName", "metforman")}) << QStringList{};
        QTest::newRow("a drug not in the chunk")
            << test::analysisJson({}, {pii("drugName", "lisinoprill", "lisinopril")}) << QStringList{};
    }

    void keepsOnlySpansThatStandInTheChunk() {
        QFETCH(QString, reply);
        QFETCH(QStringList, kept);
        // Every row is matched against this one sentence. Changing its spelling, capitals or date
        // format changes which spans can be kept.
        const QString chunk = QStringLiteral("Anna Quellan, born 12/03/1975, takes metforman daily.");
        const auto result = OnDeviceAnalysisPass::readReply(reply, chunk);
        QVERIFY(result);
        QStringList described;
        // Personal details come before drugs, and that order has to match the expected list.
        for (const DetectedSpan& span : result.value().piiSpans + result.value().drugSpans) {
            // Only a drug may carry a replacement; a name or date is reported as it stands.
            QVERIFY(span.type == SpanCategory::drugName || !span.replacement);
            // Writes each span as type:text, with >replacement added if there is one, for example
            // "drugName:metforman>metformin".
            described.append(rawValue(span.type) + QLatin1Char(':') + span.text +
                             (span.replacement ? QLatin1Char('>') + *span.replacement : QString()));
        }
        QCOMPARE(described, kept);
    }

    void anUnreadableReplyFailsThePass() {
        // The JSON breaks off inside the array. Reading it as an empty list would report a
        // transcript with a name in it as having none, so it has to be an error.
        FakeAnalysisModel fake(
            [](const QString&, int) -> GenerationResult { return QStringLiteral("{\"piiSpans\": ["); });
        const auto result = analyze(fake.model(), QStringLiteral("Anna Quellan was seen."));
        QVERIFY(!result);
        QCOMPARE(result.error().message, QStringLiteral("The system model's analysis could not be read."));
    }

    // Runs the pass on a real, tiny model file instead of the fake. Its output can't be predicted,
    // so the checks cover only what must hold for any output.
    void theSystemModelAnswersInTheSchema() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tiny.gguf"));
        QVERIFY(test::QwenFixtureModel::write(path, test::QwenFixtureModel::tiny()));
        auto loaded = LlamaModel::load(path);
        QVERIFY(loaded);
        // A model this small gains nothing from a thread per core, and on a busy machine every token waits for
        // each of them to be scheduled: the session takes this idle one-thread context of its window instead.
        auto oneThread = loaded.value()->takeContext(SystemLanguageModel::contextTokens, 1);
        QVERIFY(oneThread);
        loaded.value()->returnContext(std::move(oneThread.value()));
        SystemLanguageModel::Weights weights;
        weights.availability = [] { return SystemLanguageModel::Availability{}; };
        // The lambda keeps its own copy of the model handle, and the answer is posted to `context`
        // instead of being given inside the call. It arrives while analyze() is processing events.
        weights.acquire = [model = loaded.value()](QObject* context, const CancelToken&,
                                                   SystemLanguageModel::WeightsDone done) {
            postTo(context, [model, done] { done(model); });
        };
        const SystemLanguageModel systemModel(std::move(weights));
        const QString transcript =
            QStringLiteral("Anna Quellan, born 12/03/1975, lives at 4 Wattle Way. She takes metforman.");
        const auto result = analyze(OnDeviceAnalysisPass::systemModel(systemModel), transcript);
        // Random weights write nonsense, but always in the schema; whatever survives stands in the transcript.
        QVERIFY2(result,
                 qPrintable(result ? QString() : result.error().message + QLatin1Char(' ') + result.error().detail));
        QCOMPARE(result.value().chunkCount, 1);
        // Holds trivially when no span survives; a span that does must be a literal part of the
        // transcript.
        for (const DetectedSpan& span : result.value().piiSpans + result.value().drugSpans)
            QVERIFY(transcript.contains(span.text));
    }
};

// As no window is needed, QCoreApplication is enough; its event loop is what analyze() waits on.
QTEST_GUILESS_MAIN(TestOnDeviceAnalysisPass)
#include "TestOnDeviceAnalysisPass.moc"
