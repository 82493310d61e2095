// SPDX-License-Identifier: GPL-3.0-or-later
// Records through the real audio input from the virtual microphone "FakeMic" that scripts/with-test-services
// provides: what is played into the sink "micsink" arrives there in real time.
#include "core/Settings.h"
#include "platform/AudioInputEngine.h"
#include "speech/AudioCapture.h"
#include "speech/AudioConversion.h"
#include "speech/AudioInputDevices.h"
#include "support/AudioEnvelope.h"
#include "support/SpeechSamples.h"
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

const QString virtualMicrophone = QStringLiteral("FakeMic");
constexpr size_t envelopeWindow = 320; // 20 ms at 16 kHz

float loudest(const std::vector<float>& envelope) {
    return envelope.empty() ? 0.0f : *std::max_element(envelope.begin(), envelope.end());
}

/// Seconds between the first and last loud window, loud meaning above a tenth of the loudest.
double loudSeconds(const std::vector<float>& envelope) {
    const auto span = test::loudSpan(envelope, 0.1f * loudest(envelope));
    return span ? double(span->second - span->first + 1) * envelopeWindow / AudioConversion::targetSampleRate : 0;
}

/// The envelope from `lead` windows before its first loud window on.
std::vector<float> fromOnset(const std::vector<float>& envelope, size_t lead) {
    const auto span = test::loudSpan(envelope, 0.1f * loudest(envelope));
    const size_t start = span ? span->first - std::min(span->first, lead) : 0;
    return std::vector<float>(envelope.begin() + qsizetype(start), envelope.end());
}

/// How alike two envelopes are once their onsets are aligned, allowing the onsets to be a few windows off.
double alignedSimilarity(const std::vector<float>& heard, const std::vector<float>& spoken) {
    const std::vector<float> reference = fromOnset(spoken, 3);
    double best = -1;
    for (size_t lead = 0; lead <= 6; ++lead)
        best = std::max(best, test::correlation(fromOnset(heard, lead), reference));
    return best;
}

} // namespace

class TestMicrophoneCapture : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QString m_speechPath;
    std::vector<float> m_speech;

private Q_SLOTS:
    void initTestCase() {
        const QList<AudioInputDevices::Device> devices = AudioInputDevices::list();
        const bool present = std::any_of(devices.begin(), devices.end(),
                                         [](const auto& device) { return device.name == virtualMicrophone; });
        QVERIFY2(present, "no input \"FakeMic\": run the tests under scripts/with-test-services");
        m_speechPath = m_folder.filePath(QStringLiteral("speech.wav"));
        QVERIFY(test::SpeechSamples::writeWav(m_speechPath,
                                              QStringLiteral("The patient reports chest pain since Tuesday.")));
        m_speech = test::SpeechSamples::readWav(m_speechPath);
        QVERIFY(!m_speech.empty());
    }

    void findsTheMicrophoneByItsName() {
        const std::optional<QByteArray> id = AudioInputDevices::deviceID(virtualMicrophone);
        QVERIFY(id.has_value());
        const QAudioDevice chosen = AudioInputDevices::captureDevice(virtualMicrophone);
        QCOMPARE(chosen.id(), *id);
        QCOMPARE(chosen.description(), virtualMicrophone);
        // Without a usable choice a recording still gets a working input.
        QVERIFY(!AudioInputDevices::captureDevice(QString()).isNull());
        QVERIFY(!AudioInputDevices::captureDevice(QStringLiteral("Desk Mic")).isNull());
        QVERIFY(!AudioInputDevices::deviceID(QStringLiteral("Desk Mic")).has_value());
    }

    void recordsWhatIsSpoken_data() {
        QTest::addColumn<QString>("microphoneDevice");
        QTest::newRow("chosen by name") << virtualMicrophone;
        QTest::newRow("chosen device not attached") << QStringLiteral("Desk Mic");
        QTest::newRow("system default") << QString();
    }
    void recordsWhatIsSpoken() {
        QFETCH(QString, microphoneDevice);
        Settings settings(test::isolatedRoot() + QStringLiteral("/microphone.ini"));
        settings.setValue(SettingsKeys::microphoneDevice, microphoneDevice);
        AudioCapture capture(AudioInputEngine::createDefault(), settings);
        QVERIFY(capture.requestMicrophoneAccess());

        std::vector<float> recorded;
        std::vector<size_t> bufferSizes;
        std::vector<float> levels;
        QVERIFY(capture
                    .start(
                        [&](const std::vector<float>& samples) {
                            recorded.insert(recorded.end(), samples.begin(), samples.end());
                            bufferSizes.push_back(samples.size());
                        },
                        [&](float level) { levels.push_back(level); })
                    .ok());

        QProcess player;
        player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micsink"), m_speechPath});
        QVERIFY(player.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, 20000);
        QCOMPARE(player.exitCode(), 0);
        // Count recorded samples, not wall-clock time: half a second of audio after the player ends.
        const size_t wanted = recorded.size() + size_t(AudioConversion::targetSampleRate / 2);
        QTRY_VERIFY_WITH_TIMEOUT(recorded.size() >= wanted, 10000);
        capture.stop();

        const int rate = AudioInputDevices::captureDevice(microphoneDevice).preferredFormat().sampleRate();
        const auto bufferSize = size_t(AudioConversion::tapBufferFrames / (rate / AudioConversion::targetSampleRate));
        QCOMPARE(levels.size(), bufferSizes.size());
        // One stream at 16 kHz: after the first buffer (a few samples held back by the resampler's filter),
        // each buffer's share is within a sample of the nominal size.
        QVERIFY(!bufferSizes.empty() && bufferSizes.front() <= bufferSize + 1 &&
                bufferSizes.front() + 32 >= bufferSize);
        QVERIFY(std::all_of(bufferSizes.begin() + 1, bufferSizes.end(),
                            [&](size_t size) { return size + 1 >= bufferSize && size <= bufferSize + 1; }));
        QVERIFY(std::all_of(levels.begin(), levels.end(), [](float level) { return level >= 0.08f && level <= 1; }));
        QVERIFY(*std::max_element(levels.begin(), levels.end()) > 0.3f);

        // The speech arrives at 16 kHz: as long as it is, as loud as it is, shaped as it is.
        const std::vector<float> heard = test::rmsEnvelope(recorded, envelopeWindow);
        const std::vector<float> spoken = test::rmsEnvelope(m_speech, envelopeWindow);
        QVERIFY2(
            std::abs(loudSeconds(heard) - loudSeconds(spoken)) < 0.1,
            qPrintable(QStringLiteral("%1 s heard, %2 s spoken").arg(loudSeconds(heard)).arg(loudSeconds(spoken))));
        QVERIFY2(std::abs(loudest(heard) - loudest(spoken)) < 0.2f * loudest(spoken),
                 qPrintable(QStringLiteral("%1 vs %2").arg(loudest(heard)).arg(loudest(spoken))));
        const double similarity = alignedSimilarity(heard, spoken);
        QVERIFY2(similarity > 0.9, qPrintable(QString::number(similarity)));
    }
};

QTEST_GUILESS_MAIN(TestMicrophoneCapture)
#include "TestMicrophoneCapture.moc"
