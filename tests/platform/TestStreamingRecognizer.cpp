// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StreamingRecognizer.h"
#include "support/ParakeetFixtureModel.h"
#include "support/SpeechSamples.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QTest>

#include <mutex>

using namespace vantrel;
using vantrel::test::ParakeetFixtureModel;
using vantrel::test::SpeechSamples;

namespace {

// Collects what the worker thread reports.
struct Recording {
    std::mutex mutex;
    std::vector<StreamingUpdate> updates;
    std::optional<Result<QString>> finished;

    std::vector<StreamingUpdate> snapshot() {
        std::lock_guard lock(mutex);
        return updates;
    }
    bool isFinished() {
        std::lock_guard lock(mutex);
        return finished.has_value();
    }
};

} // namespace

class TestStreamingRecognizer : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<const ParakeetModel> m_model;
    std::vector<float> m_speech;

    std::unique_ptr<StreamingRecognizer> start(Recording& recording) {
        // Hop by hop however fast the audio comes, so that the same audio gives the same updates.
        StreamingRecognizer::Policy policy;
        policy.catchUp = 1e9;
        auto recognizer = StreamingRecognizer::create(m_model, [&recording](const StreamingUpdate& update) {
            std::lock_guard lock(recording.mutex);
            recording.updates.push_back(update);
        }, policy);
        return recognizer ? std::move(recognizer).value() : nullptr;
    }

    static void finish(StreamingRecognizer& recognizer, Recording& recording) {
        recognizer.finish([&recording](Result<QString> text) {
            std::lock_guard lock(recording.mutex);
            recording.finished = std::move(text);
        });
        QTRY_VERIFY_WITH_TIMEOUT(recording.isFinished(), 60000);
    }

    // Chunks at 16 kHz × `factor`, made from the 16 kHz speech by repeating samples.
    static void feed(StreamingRecognizer& recognizer, const std::vector<float>& speech, int factor) {
        std::vector<float> upsampled;
        for (float sample : speech)
            upsampled.insert(upsampled.end(), size_t(factor), sample);
        const size_t chunk = 4096 * size_t(factor);
        for (size_t start = 0; start < upsampled.size(); start += chunk)
            recognizer.append(upsampled.data() + start, std::min(chunk, upsampled.size() - start), 16000.0 * factor);
    }

private Q_SLOTS:
    void initTestCase() {
        const QString path = QDir(test::isolatedRoot()).filePath(QStringLiteral("tiny.bin"));
        QVERIFY(ParakeetFixtureModel::write(path, ParakeetFixtureModel::tiny()));
        auto model = ParakeetModel::load(path);
        QVERIFY(model.ok());
        m_model = model.value();
        // Two sentences, so that some text is confirmed before the end.
        m_speech = SpeechSamples::speak(QStringLiteral(
            "The patient reports chest pain since Tuesday. She has no shortness of breath and no fever today."));
        QVERIFY(m_speech.size() > 5 * 16000);
    }

    void confirmedTextIsFinalAndOrdered_data() {
        QTest::addColumn<int>("factor");
        QTest::newRow("16 kHz") << 1;
        QTest::newRow("48 kHz") << 3;
    }

    void confirmedTextIsFinalAndOrdered() {
        QFETCH(int, factor);
        Recording recording;
        auto recognizer = start(recording);
        QVERIFY(recognizer);
        feed(*recognizer, m_speech, factor);
        finish(*recognizer, recording);

        const auto updates = recording.snapshot();
        QStringList confirmedTexts;
        double previousEnd = 0;
        for (const StreamingUpdate& update : updates) {
            if (!update.isConfirmed)
                continue;
            QVERIFY(!update.tokens.empty());
            QVERIFY(!update.text.isEmpty());
            // Later confirmed text starts where the earlier one ended: nothing is confirmed twice.
            QVERIFY(update.tokens.front().startTime >= previousEnd - 1e-9);
            previousEnd = update.tokens.back().endTime;
            confirmedTexts << update.text;
        }
        QVERIFY2(confirmedTexts.size() >= 2, "text was confirmed before the end");
        // Times are seconds of the original audio, whatever rate it came at.
        const double duration = double(m_speech.size()) / 16000;
        QVERIFY(previousEnd <= duration + 0.01);
        QVERIFY(previousEnd > duration / 2);
        QVERIFY(recording.finished->ok());
        QCOMPARE(recording.finished->value(), confirmedTexts.join(QLatin1Char(' ')));
    }

    void partialTextAppearsWithinASecondOfSpeech() {
        Recording recording;
        auto recognizer = start(recording);
        QVERIFY(recognizer);
        const std::vector<float> firstSecond(m_speech.begin(), m_speech.begin() + 16000);
        recognizer->append(firstSecond.data(), firstSecond.size(), 16000);
        QTRY_VERIFY_WITH_TIMEOUT(!recording.snapshot().empty(), 10000);
        const StreamingUpdate first = recording.snapshot().front();
        QVERIFY(!first.isConfirmed);
        QVERIFY(!first.text.isEmpty());
    }

    void finishingWithoutAudioGivesNothing() {
        Recording recording;
        auto recognizer = start(recording);
        QVERIFY(recognizer);
        finish(*recognizer, recording);
        QVERIFY(recording.finished->ok());
        QCOMPARE(recording.finished->value(), QString());
        QVERIFY(recording.snapshot().empty());
    }

    void audioAfterFinishIsIgnored() {
        Recording recording;
        auto recognizer = start(recording);
        QVERIFY(recognizer);
        finish(*recognizer, recording);
        recognizer->append(m_speech.data(), m_speech.size(), 16000);
        recognizer->finish([](Result<QString>) { QFAIL("finished twice"); });
        QTest::qWait(200);
        QVERIFY(recording.snapshot().empty());
    }

    void destroyingMidSessionStopsQuietly() {
        Recording recording;
        {
            auto recognizer = start(recording);
            QVERIFY(recognizer);
            feed(*recognizer, m_speech, 1);
        }
        const size_t seen = recording.snapshot().size();
        QTest::qWait(200);
        QCOMPARE(recording.snapshot().size(), seen);
        QVERIFY(!recording.isFinished());
    }
};

QTEST_GUILESS_MAIN(TestStreamingRecognizer)
#include "TestStreamingRecognizer.moc"
