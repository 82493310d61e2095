// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AudioResampler.h"

#include <QTest>

#include <cmath>
#include <numbers>

using namespace vantrel;

namespace {

std::vector<float> tone(double frequency, int rate, size_t count, float amplitude = 0.5f) {
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = amplitude * float(std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return samples;
}

/// The whole output for `input` fed in chunks of `chunk` samples, the held-back tail included.
std::vector<float> convertInChunks(AudioResampler& resampler, const std::vector<float>& input, size_t chunk) {
    std::vector<float> out;
    for (size_t start = 0; start < input.size(); start += chunk) {
        const std::vector<float> part = resampler.convert(input.data() + start, std::min(chunk, input.size() - start));
        out.insert(out.end(), part.begin(), part.end());
    }
    const std::vector<float> tail = resampler.flush();
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

double rms(const std::vector<float>& samples, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

} // namespace

class TestAudioResampler : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusesRatesThatAreNotPositive() {
        QVERIFY(!AudioResampler::create(0, 16000));
        QVERIFY(!AudioResampler::create(48000, -16000));
    }

    // A tap's 4,096-frame buffers must give the same audio as one long buffer: no seam, no drift.
    void chunksJoinWithoutASeam_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("chunk");
        QTest::newRow("48 kHz in tap buffers") << 48000 << 4096;
        QTest::newRow("44.1 kHz in tap buffers") << 44100 << 4096;
        QTest::newRow("8 kHz in odd chunks") << 8000 << 333;
    }
    void chunksJoinWithoutASeam() {
        QFETCH(int, rate);
        QFETCH(int, chunk);
        const std::vector<float> input = tone(440, rate, size_t(rate) * 2);
        auto whole = AudioResampler::create(rate, 16000);
        auto chunked = AudioResampler::create(rate, 16000);
        QVERIFY(whole && chunked);
        const std::vector<float> expected = convertInChunks(*whole, input, input.size());
        const std::vector<float> actual = convertInChunks(*chunked, input, size_t(chunk));
        QCOMPARE(actual.size(), expected.size());
        // Two seconds in, two seconds out, give or take a sample of rounding.
        QVERIFY2(std::abs(double(actual.size()) - 32000.0) <= 1, qPrintable(QString::number(actual.size())));
        for (size_t i = 0; i < actual.size(); ++i)
            QVERIFY2(std::abs(actual[i] - expected[i]) < 1e-5f, qPrintable(QString::number(i)));
    }

    // Speech frequencies come through at their level; a tone above the new Nyquist limit must not fold back
    // into them (a plain interpolation turns 12 kHz at 48 kHz into a loud 4 kHz tone).
    void keepsSpeechAndFiltersWhatCannotBeKept_data() {
        QTest::addColumn<double>("frequency");
        QTest::addColumn<double>("minimumRms");
        QTest::addColumn<double>("maximumRms");
        const double fullLevel = 0.5 / std::sqrt(2.0);
        QTest::newRow("1 kHz kept") << 1000.0 << fullLevel * 0.95 << fullLevel * 1.05;
        QTest::newRow("12 kHz removed") << 12000.0 << 0.0 << fullLevel * 0.05;
    }
    void keepsSpeechAndFiltersWhatCannotBeKept() {
        QFETCH(double, frequency);
        QFETCH(double, minimumRms);
        QFETCH(double, maximumRms);
        auto resampler = AudioResampler::create(48000, 16000);
        QVERIFY(resampler);
        const std::vector<float> out = convertInChunks(*resampler, tone(frequency, 48000, 48000), 4096);
        QVERIFY(out.size() > 15000);
        // The middle of the output, away from the filter's start and end.
        const double level = rms(out, 1000, out.size() - 1000);
        QVERIFY2(level >= minimumRms && level <= maximumRms, qPrintable(QString::number(level)));
    }
};

QTEST_GUILESS_MAIN(TestAudioResampler)
#include "TestAudioResampler.moc"
