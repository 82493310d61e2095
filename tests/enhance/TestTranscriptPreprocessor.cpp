// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/TranscriptPreprocessor.h"
#include "support/FakeAnalysisModel.h"
#include "support/HeldPool.h"

#include <QTest>

using namespace vantrel;
using test::FakeAnalysisModel;
using test::ModelSpan;

namespace {

// Holds one finding of each sort: a name that needs the model, a date and an e-mail address that
// the patterns find by themselves, and a misspelt drug. The counts of 2 and 3 identifiers in the
// tests below come from this sentence.
const QString dictation = QStringLiteral("Anna Quellan, born 12/03/1975, takes metforman. Email anna@clinic.org.");

/// The model finds the name and the misspelt drug of the dictation.
FakeAnalysisModel knowingModel() {
    // The answer ignores the chunk and the turn, so it is the same for whatever text is asked
    // about. The empty third field of the name means that it has no replacement, while the drug
    // brings its corrected spelling.
    return FakeAnalysisModel([](const QString&, int) -> GenerationResult {
        return test::analysisJson(
            {{QStringLiteral("personName"), QStringLiteral("Anna Quellan"), {}}},
            {{QStringLiteral("drugName"), QStringLiteral("metforman"), QStringLiteral("metformin")}});
    });
}

} // namespace

// Drives TranscriptPreprocessor::preprocess() from the dictated text to the redacted one, with a
// fake in place of the on-device model. Pattern spans and model spans meet in the entity map: drug
// names are corrected first, then the identifiers are replaced by tags. Most tests go through
// run(), which waits for the answer; runsOnAWorker calls preprocess() directly because it must
// look at the state before the answer is in.
class TestTranscriptPreprocessor : public QObject {
    Q_OBJECT

    QObject m_context;
    // Progress lines of the latest run(), which clears them when it starts.
    QStringList m_progress;

    // Makes the asynchronous pre-pass look like a plain call by turning the event loop until the
    // result is in.
    TranscriptPreprocessor::PreprocessingResult run(const FakeAnalysisModel& fake, const QString& text,
                                                    bool correctDrugs, bool redact) {
        m_progress.clear();
        std::optional<TranscriptPreprocessor::PreprocessingResult> result;
        TranscriptPreprocessor::preprocess(
            fake.model(), text, {correctDrugs, redact, EntityMap::Style::bracketedToken, {}},
            [this](const QString& line) { m_progress.append(line); }, &m_context, CancelToken(),
            [&](TranscriptPreprocessor::PreprocessingResult r) { result = std::move(r); });
        // The callback writes to the local `result` by reference. Returning without an answer
        // would let a late one write to a dead variable, so a timeout of ten seconds aborts the
        // process instead of failing the test.
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 10'000))
            qFatal("the pre-pass did not answer");
        return *result;
    }

private Q_SLOTS:
    /// The work that reads the whole text is a worker's: while every thread of the pool is taken, the caller's
    /// thread goes on turning its events and no result comes; once one is free, the result does.
    void runsOnAWorker() {
        // The pool must be held before preprocess() is called, or a free thread could start the
        // work at once.
        test::HeldPool pool;
        const FakeAnalysisModel fake = knowingModel();
        std::optional<TranscriptPreprocessor::PreprocessingResult> result;
        TranscriptPreprocessor::preprocess(
            fake.model(), dictation, {false, true, EntityMap::Style::bracketedToken, {}}, {}, &m_context, CancelToken(),
            [&](TranscriptPreprocessor::PreprocessingResult r) { result = std::move(r); });
        // Repeated turns give a result made on this thread, or posted too early, the chance to
        // arrive and fail the check below.
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(!result);
        QVERIFY(fake.chunks().isEmpty()); // not even the text the check reads was made here
        pool.release();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->redactedTranscript,
                 QStringLiteral("[PERSON_1], born [DOB_1], takes metforman. Email [EMAIL_1]."));
    }

    // Covers all four settings of the two switches. For each setting with a switch on, there is a
    // row with the model and one without.
    void switchesDecideWhatRuns_data() {
        QTest::addColumn<bool>("correctDrugs");
        QTest::addColumn<bool>("redact");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("fmError");
        QTest::addColumn<QStringList>("progress");
        // The dictation fits in one chunk, hence 1/1.
        const QString chunk = QStringLiteral("Privacy scan (on-device) \u00B7 chunk 1/1");
        const QString sweep = QStringLiteral("Regex PII sweep");
        const QString drugs = QStringLiteral("Applying drug-name corrections");
        const QString regexOnly = TranscriptPreprocessor::regexOnlyText();
        QTest::newRow("both off") << false << false << true << dictation << QString() << QStringList{};
        QTest::newRow("drugs, model") << true << false << true
                                      << "Anna Quellan, born 12/03/1975, takes metformin. Email anna@clinic.org."
                                      << QString() << QStringList{chunk, drugs};
        // Drug correction depends on the model alone, so without it the text goes out as dictated,
        // with no error and no progress. Redaction without the model does report an error, because
        // names may then have been missed.
        QTest::newRow("drugs, no model") << true << false << false << dictation << QString() << QStringList{};
        // The pattern sweep comes before the model's chunk. The three entities are the name from
        // the model and the date and e-mail address from the patterns.
        QTest::newRow("redaction, model")
            << false << true << true << "[PERSON_1], born [DOB_1], takes metforman. Email [EMAIL_1]." << QString()
            << QStringList{sweep, chunk, QStringLiteral("Redacting 3 PII entities")};
        // The name stays readable, as no pattern covers it. The error text tells the caller that
        // just the patterns were applied.
        QTest::newRow("redaction, no model")
            << false << true << false << "Anna Quellan, born [DOB_1], takes metforman. Email [EMAIL_1]." << regexOnly
            << QStringList{sweep, QStringLiteral("Redacting 2 PII entities")};
        // Corrections are announced before the redaction, matching the order in which the text is
        // changed.
        QTest::newRow("both, model") << true << true << true
                                     << "[PERSON_1], born [DOB_1], takes metformin. Email [EMAIL_1]." << QString()
                                     << QStringList{sweep, chunk, drugs, QStringLiteral("Redacting 3 PII entities")};
        QTest::newRow("both, no model") << true << true << false
                                        << "Anna Quellan, born [DOB_1], takes metforman. Email [EMAIL_1]." << regexOnly
                                        << QStringList{sweep, QStringLiteral("Redacting 2 PII entities")};
    }

    void switchesDecideWhatRuns() {
        QFETCH(bool, correctDrugs);
        QFETCH(bool, redact);
        QFETCH(bool, available);
        QFETCH(QString, sent);
        QFETCH(QString, fmError);
        QFETCH(QStringList, progress);
        FakeAnalysisModel fake = knowingModel();
        fake.setAvailable(available);
        const auto result = run(fake, dictation, correctDrugs, redact);
        QCOMPARE(result.redactedTranscript, sent);
        QCOMPARE(result.diagnostics.fmError.value_or(QString()), fmError);
        QCOMPARE(m_progress, progress);
        // The model is asked when it is available and at least one switch needs it. With both off
        // it must not be called at all, which the count of chunks seen by the fake confirms.
        const bool ran = available && (correctDrugs || redact);
        QCOMPARE(result.diagnostics.fmRanSuccessfully, ran);
        QCOMPARE(result.diagnostics.fmChunkCount, ran ? 1 : 0);
        QCOMPARE(fake.chunks().size(), ran ? 1 : 0);
        // The patterns find the date and the e-mail address whether or not the model runs, so this
        // count follows the redaction switch alone.
        QCOMPARE(result.diagnostics.regexSpanCount, redact ? 2 : 0);
        QCOMPARE(result.piiSpans.size(), qsizetype(redact ? (available ? 3 : 2) : 0));
        QCOMPARE(result.drugSpans.size(), qsizetype(correctDrugs && available ? 1 : 0));
        // Equal here because each identifier of the dictation is found once.
        // oneIdentifierFoundTwiceIsOneEntry has the case where spans outnumber entries.
        QCOMPARE(result.entityMap.entries().size(), result.piiSpans.size());
        if (!redact)
            QCOMPARE(result.redactedTranscript, result.correctedTranscript);
    }

    // Of the four places where "Ambyen" stands, just the free-standing drug may change. Correcting
    // it inside the name would give "Dr Ambien Kellett", which no longer matches the identifier
    // that was found and would go out unredacted.
    void aDrugCorrectionLeavesIdentifiersWhole() {
        // The model's drug span also stands inside a name and an address, and inside a longer word.
        FakeAnalysisModel fake([](const QString&, int) -> GenerationResult {
            return test::analysisJson(
                {{QStringLiteral("personName"), QStringLiteral("Dr Ambyen Kellett"), {}},
                 {QStringLiteral("address"), QStringLiteral("4 Ambyen Way"), {}}},
                {{QStringLiteral("drugName"), QStringLiteral("Ambyen"), QStringLiteral("Ambien")}});
        });
        const QString text = QStringLiteral("Dr Ambyen Kellett of 4 Ambyen Way: Ambyen 10 mg, not Ambyenol.");
        const auto result = run(fake, text, true, true);
        QCOMPARE(result.correctedTranscript,
                 QStringLiteral("Dr Ambyen Kellett of 4 Ambyen Way: Ambien 10 mg, not Ambyenol."));
        // Both identifiers are still found whole after the correction, and "Ambyenol" is untouched
        // because the match has to end at a word boundary.
        QCOMPARE(result.redactedTranscript, QStringLiteral("[PERSON_1] of [ADDRESS_1]: Ambien 10 mg, not Ambyenol."));
        QCOMPARE(result.piiSpans.size(), 2);
    }

    // The pattern sweep and the model both report the same date. That makes two spans, but one
    // entry with two occurrences and one tag.
    void oneIdentifierFoundTwiceIsOneEntry() {
        FakeAnalysisModel fake([](const QString&, int) -> GenerationResult {
            return test::analysisJson({{QStringLiteral("dateOfBirth"), QStringLiteral("12/03/1975"), {}}});
        });
        const auto result = run(fake, QStringLiteral("Born 12/03/1975."), false, true);
        QCOMPARE(result.entityMap.entries().size(), 1);
        QCOMPARE(result.entityMap.entries().first().occurrences, 2);
        QCOMPARE(result.piiSpans.size(), 2);
        // The progress line counts entries, not spans, and uses the singular for one.
        QCOMPARE(m_progress.last(), QStringLiteral("Redacting 1 PII entity"));
        QCOMPARE(result.redactedTranscript, QStringLiteral("Born [DOB_1]."));
    }

    // The undivided number is found as a phone and as a card number. The same text under two
    // categories makes two entries, yet the text has one place for a tag, and the phone takes it.
    void anUnspacedMobileIsRegisteredTwiceAndShowsAsAPhone() {
        FakeAnalysisModel fake;
        fake.setAvailable(false);
        const auto result = run(fake, QStringLiteral("Mobile 0412345678."), false, true);
        QCOMPARE(result.entityMap.entries().size(), 2);
        QCOMPARE(result.redactedTranscript, QStringLiteral("Mobile [PHONE_1]."));
        // The count is again that of the entries, so it says 2 although one tag appears in the
        // text.
        QCOMPARE(m_progress.last(), QStringLiteral("Redacting 2 PII entities"));
    }

    // The first chunk is answered and the second fails. The pass counts as a whole: the name and
    // the drug from the first chunk are dropped too, and what remains is what the patterns found.
    void aFailingOnDevicePassLeavesThePatternSpansAlone() {
        FakeAnalysisModel fake([](const QString&, int turn) -> GenerationResult {
            if (turn == 2)
                return GenerationError{GenerationError::Kind::failed, QStringLiteral("decode"),
                                       Error::failure(QStringLiteral("Decoding failed."))};
            return test::analysisJson(
                {{QStringLiteral("personName"), QStringLiteral("Anna Quellan"), {}}},
                {{QStringLiteral("drugName"), QStringLiteral("metforman"), QStringLiteral("metformin")}});
        });
        // The 1800 characters of filler push the text past one chunk, so that there is a second
        // turn to fail. The dictation stays at the front, in the chunk that was answered.
        const QString text =
            dictation + QLatin1Char(' ') + QStringLiteral("wordy ").repeated(300).trimmed() + QLatin1Char('.');
        const auto result = run(fake, text, true, true);
        QCOMPARE(fake.chunks().size(), 2);
        QCOMPARE(result.diagnostics.fmError.value_or(QString()), QStringLiteral("Decoding failed."));
        QVERIFY(!result.diagnostics.fmRanSuccessfully);
        // The chunk count is reported as 0 although two chunks were read, because none of their
        // findings were used.
        QCOMPARE(result.diagnostics.fmChunkCount, 0);
        QVERIFY(result.drugSpans.isEmpty());
        // The name is back to being unprotected and the drug uncorrected, while the date is still
        // replaced.
        QVERIFY(result.redactedTranscript.startsWith(QStringLiteral("Anna Quellan, born [DOB_1], takes metforman.")));
    }

    // Ten given names times four family names make 40 people, more than one reply may list. The
    // pass has to notice a full reply and ask again about smaller pieces, or the names beyond the
    // limit would be sent as they are.
    void everyNameOfADenseChunkIsRedactedDespiteTheReplyLimit() {
        QStringList names;
        for (const char* given : {"Ada", "Bram", "Cleo", "Dov", "Esme", "Finn", "Gia", "Hugo", "Ines", "Jude"})
            for (const char* family : {"Marlow", "Quince", "Strand", "Varga"})
                names.append(QStringLiteral("%1 %2").arg(QLatin1String(given), QLatin1String(family)));
        QCOMPARE(names.size(), 40);
        const QString text = QStringLiteral("Copies to ") + names.join(QStringLiteral(", ")) + QLatin1Char('.');
        // The text fits in one chunk, so any further chunk comes from the reply limit and not from
        // the length.
        QVERIFY(text.size() < OnDeviceAnalysisPass::chunkBudget);
        // As the schema holds the model: the names that stand whole in the piece, no more than the limit.
        FakeAnalysisModel fake([names](const QString& chunk, int) -> GenerationResult {
            // A name cut in two by the edge of a piece is not found by contains(), just as a model
            // could not report it whole. The test therefore also fails if names are lost where a
            // chunk is divided.
            QList<ModelSpan> found;
            for (const QString& name : names) {
                if (chunk.contains(name) && found.size() < OnDeviceAnalysisPass::piiSpanLimit)
                    found.append({QStringLiteral("personName"), name, {}});
            }
            return test::analysisJson(found);
        });
        const auto result = run(fake, text, false, true);
        QVERIFY(result.diagnostics.fmRanSuccessfully);
        QCOMPARE(result.entityMap.entries().size(), 40);
        // section() with index 1 gives the family name, "Marlow" for "Ada Marlow". Looking for
        // that part alone also catches a name of which just the first half was replaced.
        for (const QString& name : names)
            QVERIFY2(!result.redactedTranscript.contains(name.section(QLatin1Char(' '), 1)), qPrintable(name));
        // Confirms that the limit really forced further requests; otherwise the test would prove
        // nothing about it.
        QVERIFY(fake.chunks().size() > 1);
    }

    // The switch for drug names is on, but the fake reports no drug, so the text must come back
    // identical and the correction step must not be announced.
    void noDrugSpansMeansNoCorrectionStep() {
        FakeAnalysisModel fake;
        const auto result = run(fake, dictation, true, false);
        QCOMPARE(result.correctedTranscript, dictation);
        QVERIFY(!m_progress.contains(QStringLiteral("Applying drug-name corrections")));
    }
};

QTEST_GUILESS_MAIN(TestTranscriptPreprocessor)
#include "TestTranscriptPreprocessor.moc"
