// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/VoiceActivityDetector.h"
#include "support/SpeechSamples.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <cmath>

using namespace vantrel;
using vantrel::test::SpeechSamples;

namespace {

constexpr double rate = 16000;
using Regions = QList<std::pair<double, double>>;

// Pink noise of `seconds` from sox, the same on every run.
std::vector<float> pinkNoise(double seconds) {
    const QString path = QDir(test::isolatedRoot()).filePath(QStringLiteral("noise.wav"));
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {QStringLiteral("-R"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
               QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), path,
               QStringLiteral("synth"), QString::number(seconds), QStringLiteral("pinknoise"), QStringLiteral("vol"),
               QStringLiteral("0.5")});
    if (!sox.waitForFinished(30000) || sox.exitCode() != 0)
        return {};
    return SpeechSamples::readWav(path);
}

double power(const std::vector<float>& samples, const Regions& regions) {
    double sum = 0;
    size_t count = 0;
    for (const auto& [start, end] : regions) {
        for (size_t i = size_t(start * rate); i < size_t(end * rate) && i < samples.size(); ++i, ++count)
            sum += double(samples[i]) * samples[i];
    }
    return count ? sum / double(count) : 0;
}

// Runs of voiced frames, joined across gaps shorter than `bridge` seconds. As the recogniser counts a pause, a
// run ends where the detector says the silence after it began, some quiet frames before it turns silent.
Regions voicedRegions(const std::vector<float>& audio, double bridge) {
    auto detector = VoiceActivityDetector::create();
    Regions regions;
    if (!detector)
        return regions;
    const size_t frame = VoiceActivityDetector::frameSamples;
    bool wasVoiced = false;
    for (size_t start = 0; start + frame <= audio.size(); start += frame) {
        const bool voiced = detector.value()->hasVoice(audio.data() + start);
        const double at = double(start) / rate;
        const double end = double(start + frame) / rate;
        if (!voiced && wasVoiced)
            regions.last().second = end - detector.value()->quietFrames() * double(frame) / rate;
        wasVoiced = voiced;
        if (!voiced)
            continue;
        if (!regions.isEmpty() && at - regions.last().second < bridge)
            regions.last().second = end;
        else
            regions.append({at, end});
    }
    return regions;
}

} // namespace

/// WebRTC's voice detection on espeak-ng sentences in pink noise, against where the speech really is.
class TestVoiceActivityDetector : public QObject {
    Q_OBJECT

    std::vector<float> m_speech;
    Regions m_truth;

private Q_SLOTS:
    void initTestCase() {
        const std::vector<float> gap(size_t(1.5 * rate), 0.0f);
        m_speech = gap;
        for (const QString& sentence :
             {QStringLiteral("The patient reports chest pain since Tuesday."),
              QStringLiteral("No shortness of breath."), QStringLiteral("Review in the clinic next week.")}) {
            const std::vector<float> spoken = SpeechSamples::speak(sentence);
            QVERIFY(!spoken.empty());
            // The truth: from the first to the last sample above a hundredth of full scale in the clean voice.
            size_t first = 0;
            size_t last = spoken.size();
            while (first < spoken.size() && std::abs(spoken[first]) < 0.01f)
                ++first;
            while (last > first && std::abs(spoken[last - 1]) < 0.01f)
                --last;
            m_truth.append({double(m_speech.size() + first) / rate, double(m_speech.size() + last) / rate});
            m_speech.insert(m_speech.end(), spoken.begin(), spoken.end());
            m_speech.insert(m_speech.end(), gap.begin(), gap.end());
        }
    }

    void findsSpeechInNoise_data() {
        QTest::addColumn<double>("snr"); // dB
        QTest::newRow("clean") << 100.0;
        QTest::newRow("20 dB") << 20.0;
        QTest::newRow("10 dB") << 10.0;
    }

    void findsSpeechInNoise() {
        QFETCH(double, snr);
        std::vector<float> noise = pinkNoise(double(m_speech.size()) / rate + 0.1);
        QVERIFY(noise.size() >= m_speech.size());
        const Regions everything{{0.0, double(m_speech.size()) / rate}};
        const double scale =
            std::sqrt(power(m_speech, m_truth) / (power(noise, everything) * std::pow(10.0, snr / 10)));
        std::vector<float> mixed(m_speech.size());
        for (size_t i = 0; i < mixed.size(); ++i)
            mixed[i] = m_speech[i] + float(scale) * noise[i];

        // Word gaps inside a sentence are bridged as the recogniser does for pauses shorter than 0.8 s.
        const Regions found = voicedRegions(mixed, 0.8);
        QString seen;
        for (const auto& [start, end] : found)
            seen += QStringLiteral("[%1, %2] ").arg(start, 0, 'f', 2).arg(end, 0, 'f', 2);
        QCOMPARE(found.size(), m_truth.size());
        for (qsizetype i = 0; i < m_truth.size(); ++i) {
            QVERIFY2(std::abs(found[i].first - m_truth[i].first) <= 0.2, qPrintable(seen));
            // Known shortfall: in 10 dB pink noise the detector holds on to the noise after the last sentence.
            if (snr == 10.0 && i == m_truth.size() - 1)
                QEXPECT_FAIL("10 dB", "the end of the last sentence is found about 0.7 s late at 10 dB", Continue);
            QVERIFY2(std::abs(found[i].second - m_truth[i].second) <= 0.2, qPrintable(seen));
        }
    }
};

QTEST_GUILESS_MAIN(TestVoiceActivityDetector)
#include "TestVoiceActivityDetector.moc"
