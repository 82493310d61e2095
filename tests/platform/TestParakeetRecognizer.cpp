// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ParakeetRecognizer.h"
#include "support/ParakeetFixtureModel.h"
#include "support/SpeechSamples.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace vantrel;
using vantrel::test::ParakeetFixtureModel;
using vantrel::test::SpeechSamples;

// Runs speech recognition on a small fixture model and checks that its results agree with
// themselves, rather than with an expected transcript. initTestCase runs first: it writes and
// loads the model and synthesises one sentence, which the other tests share. Most of them build a
// new recognizer on that model and check token order, times and confidences. Others compare audio
// given in pieces with the same audio given whole, or expect an error from a cancelled run or an
// unusable file.
class TestParakeetRecognizer : public QObject {
    Q_OBJECT

private:
    // Kept after loading because unusableModelFilesFail_data reads the file again to make a
    // truncated copy.
    QString m_modelPath;
    std::shared_ptr<const ParakeetModel> m_model;
    std::vector<float> m_speech;

    // A failure comes back as a default result rather than an error, so a test that expects speech
    // has to check that there are tokens.
    RecognitionResult recognize(const std::vector<float>& samples) {
        auto recognizer = ParakeetRecognizer::create(m_model);
        if (!recognizer)
            return {};
        auto result = recognizer.value()->recognize(samples);
        return result ? result.value() : RecognitionResult{};
    }

    // A failed QVERIFY in here returns only from this helper: the failure is recorded, but the
    // calling test carries on.
    static void verifyTimeline(const std::vector<TokenTiming>& tokens, double duration) {
        double previousEnd = 0;
        for (const TokenTiming& token : tokens) {
            // Tokens may touch but not overlap: after one that ends at 0.32 s the next may start
            // at 0.32 but not at 0.30. The small slack is for rounding.
            QVERIFY2(token.startTime >= previousEnd - 1e-9, qPrintable(QString::number(token.startTime)));
            QVERIFY(token.endTime >= token.startTime);
            QVERIFY(token.endTime <= duration + 1e-9);
            QVERIFY(token.confidence > 0 && token.confidence <= 1);
            // Must agree in both directions: a piece with the word mark is a word start, and one
            // without it is not.
            QCOMPARE(token.isWordStart, token.text.startsWith(QStringLiteral("\u2581")));
            previousEnd = token.endTime;
        }
    }

private Q_SLOTS:
    void initTestCase() {
        m_modelPath = QDir(test::isolatedRoot()).filePath(QStringLiteral("tiny.bin"));
        QVERIFY(ParakeetFixtureModel::write(m_modelPath, ParakeetFixtureModel::tiny()));
        auto model = ParakeetModel::load(m_modelPath);
        QVERIFY(model.ok());
        m_model = model.value();
        m_speech = SpeechSamples::speak(QStringLiteral("The patient reports chest pain since Tuesday."));
        QVERIFY(m_speech.size() > 16000);
    }

    void speechGivesTimedTokens() {
        const RecognitionResult result = recognize(m_speech);
        QVERIFY(!result.tokens.empty());
        QVERIFY(!result.text.isEmpty());
        QCOMPARE(result.text, textOfTokens(result.tokens));
        // Duration comes from the sample count at 16,000 per second, not from the last token:
        // 40,000 samples are 2.5 s.
        QCOMPARE(result.duration, double(m_speech.size()) / 16000);
        QCOMPARE(result.confidence, meanConfidence(result.tokens));
        verifyTimeline(result.tokens, result.duration);
    }

    void silenceGivesNothing() {
        // Three seconds of zeros still last 3.0 s, although they hold no token.
        const RecognitionResult result = recognize(std::vector<float>(3 * 16000, 0.0f));
        QVERIFY(result.tokens.empty());
        QCOMPARE(result.text, QString());
        QCOMPARE(result.confidence, 0.0f);
        QCOMPARE(result.duration, 3.0);
    }

    void longAudioContinuesOneTimeline() {
        // Longer than one encoder pass of the fixture (10 s): passes are joined without a jump back in time.
        std::vector<float> samples;
        // Whole copies are added, so the audio ends up at least 25 s long and less than one
        // sentence over.
        while (samples.size() < size_t(25 * 16000))
            samples.insert(samples.end(), m_speech.begin(), m_speech.end());
        const RecognitionResult result = recognize(samples);
        verifyTimeline(result.tokens, result.duration);
        QVERIFY(!result.tokens.empty());
        // Two passes of 10 s reach 20 s at most, so a token beyond that shows that a later pass
        // contributed.
        QVERIFY2(result.tokens.back().startTime > 20, qPrintable(QString::number(result.tokens.back().startTime)));
        // Around each seam of the overlapping passes no word is cut: every piece that continues a word
        // follows a piece of the same word, less than a word's length before it.
        for (size_t i = 1; i < result.tokens.size(); ++i) {
            // A continuing piece at 10.1 s after one at 9.8 s passes; at 10.9 s it would fail. The
            // loop starts at 1 because each token is compared with the one before.
            if (!result.tokens[i].isWordStart)
                QVERIFY2(result.tokens[i].startTime - result.tokens[i - 1].startTime < 1.0,
                         qPrintable(QString::number(result.tokens[i].startTime)));
        }
    }

    void piecesGiveTheTokensOfTheWhole_data() {
        QTest::addColumn<int>("pieceSamples");
        QTest::newRow("small pieces") << 4000;
        // Seven samples over a pass, so the ends of pieces and passes do not fall together.
        QTest::newRow("pieces of one pass and a bit") << 10 * 16000 + 7;
        // Longer than the 25 s plus one sentence as long as the sentence stays under 15 s, so
        // everything arrives in a single append.
        QTest::newRow("one piece") << 40 * 16000;
    }
    void piecesGiveTheTokensOfTheWhole() {
        QFETCH(int, pieceSamples);
        // Longer than two passes of the fixture, so passes run while pieces still arrive.
        std::vector<float> samples;
        while (samples.size() < size_t(25 * 16000))
            samples.insert(samples.end(), m_speech.begin(), m_speech.end());
        const RecognitionResult whole = recognize(samples);
        QVERIFY(!whole.tokens.empty());

        auto recognizer = ParakeetRecognizer::create(m_model);
        QVERIFY(recognizer.ok());
        // Declared after the recognizer it is built on, so it is destroyed first.
        ParakeetRecognizer::InPieces pieces(*recognizer.value());
        // Each append is checked, since a pass that runs during it can fail there and not only in
        // finish().
        for (size_t start = 0; start < samples.size(); start += size_t(pieceSamples))
            QVERIFY(pieces.append(samples.data() + start, std::min(size_t(pieceSamples), samples.size() - start)).ok());
        const auto result = pieces.finish();
        QVERIFY(result.ok());
        QCOMPARE(result.value().text, whole.text);
        QCOMPARE(result.value().duration, whole.duration);
        // Equal sizes are needed before the loop indexes both lists.
        QCOMPARE(result.value().tokens.size(), whole.tokens.size());
        for (size_t i = 0; i < whole.tokens.size(); ++i)
            QCOMPARE(result.value().tokens[i].startTime, whole.tokens[i].startTime);
    }

    void v3VocabularyInEightBitsLoadsAndRecognises() {
        // The published v3 file: 8,192 pieces, large matrices in 8-bit blocks.
        const QString path = QDir(test::isolatedRoot()).filePath(QStringLiteral("tiny-v3.bin"));
        QVERIFY(ParakeetFixtureModel::write(path, ParakeetFixtureModel::tinyWithV3Vocabulary()));
        auto model = ParakeetModel::load(path);
        // The message may be evaluated even when the check holds, so error() is asked for only
        // once ok() is false.
        QVERIFY2(model.ok(), qPrintable(model.ok() ? QString() : model.error().detail));
        auto recognizer = ParakeetRecognizer::create(model.value());
        QVERIFY(recognizer.ok());
        auto result = recognizer.value()->recognize(m_speech);
        QVERIFY(result.ok());
        QVERIFY(!result.value().tokens.empty());
        verifyTimeline(result.value().tokens, result.value().duration);
        // A token decoded with a wrong index or a damaged piece would show up as text outside this
        // list.
        const QStringList vocabulary = ParakeetFixtureModel::vocabulary(8192);
        for (const TokenTiming& token : result.value().tokens)
            QVERIFY2(vocabulary.contains(token.text), qPrintable(token.text));
    }

    void abortFlagCancels() {
        auto recognizer = ParakeetRecognizer::create(m_model);
        QVERIFY(recognizer.ok());
        // Set before the call, so the outcome does not depend on timing. The run must end in a
        // cancellation error, not in an empty success.
        const std::atomic_bool abort = true;
        auto result = recognizer.value()->recognize(m_speech, &abort);
        QVERIFY(!result.ok());
        QVERIFY(result.error().isCancellation());
    }

    void unusableModelFilesFail_data() {
        QTest::addColumn<QByteArray>("content");
        // Empty content stands for no file at all: the test then writes nothing.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a model") << QByteArray("this is not a ggml file at all");
        QFile model(m_modelPath);
        QVERIFY(model.open(QIODevice::ReadOnly));
        // Half of a valid file: it begins like a real model and only later runs out of data.
        QTest::newRow("truncated") << model.read(model.size() / 2);
    }

    void unusableModelFilesFail() {
        QFETCH(QByteArray, content);
        const QString path = QDir(test::isolatedRoot()).filePath(QStringLiteral("broken.bin"));
        // The rows share one file name, so a file left by an earlier row would spoil the missing
        // case.
        QFile::remove(path);
        if (!content.isEmpty()) {
            // The file is closed at the end of this block, which puts the content on disk before
            // it is loaded.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        auto model = ParakeetModel::load(path);
        QVERIFY(!model.ok());
        QVERIFY(!model.error().message.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestParakeetRecognizer)
#include "TestParakeetRecognizer.moc"
