// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/AudioConversion.h"
#include "speech/AudioInputDevices.h"

#include "support/TestEnvironment.h"

#include <QAudioFormat>
#include <QTest>

#include <cmath>
#include <cstring>

using namespace vantrel;

namespace {

QAudioFormat makeFormat(QAudioFormat::SampleFormat sampleFormat, int channels, int rate) {
    QAudioFormat format;
    format.setSampleFormat(sampleFormat);
    format.setChannelCount(channels);
    format.setSampleRate(rate);
    return format;
}

template <class Sample>
QByteArray bytesOf(const std::vector<Sample>& samples) {
    return QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(Sample)));
}

/// `frames` interleaved float frames whose channel c holds value(c, frame).
QByteArray floatFrames(int frames, int channels, const std::function<float(int, int)>& value) {
    std::vector<float> samples;
    for (int frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < channels; ++channel)
            samples.push_back(value(channel, frame));
    return bytesOf(samples);
}

} // namespace

class TestAudioConversion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mixesChannelsToTheirMean_data() {
        QTest::addColumn<QAudioFormat>("format");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<std::vector<float>>("mono");
        QTest::newRow("int16 stereo") << makeFormat(QAudioFormat::Int16, 2, 48000)
                                      << bytesOf<qint16>({16384, -16384, 32767, 0, -32768, -32768})
                                      << std::vector<float>{0.0f, 32767.0f / 65536.0f, -1.0f};
        QTest::newRow("float three channels") << makeFormat(QAudioFormat::Float, 3, 44100)
                                              << bytesOf<float>({0.3f, 0.6f, 0.9f, -0.3f, 0.0f, 0.0f})
                                              << std::vector<float>{(0.3f + 0.6f + 0.9f) / 3.0f, -0.1f};
        QTest::newRow("uint8 mono") << makeFormat(QAudioFormat::UInt8, 1, 16000) << bytesOf<quint8>({128, 192, 0})
                                    << std::vector<float>{0.0f, 0.5f, -1.0f};
        QTest::newRow("int32 mono") << makeFormat(QAudioFormat::Int32, 1, 16000)
                                    << bytesOf<qint32>({1073741824, -2147483647 - 1})
                                    << std::vector<float>{0.5f, -1.0f};
        QTest::newRow("partial frame ignored") << makeFormat(QAudioFormat::Int16, 2, 48000)
                                               << bytesOf<qint16>({16384, 16384, 100}) << std::vector<float>{0.5f};
        QTest::newRow("unknown sample format") << makeFormat(QAudioFormat::Unknown, 1, 16000)
                                               << bytesOf<qint16>({1, 2, 3}) << std::vector<float>{};
    }
    void mixesChannelsToTheirMean() {
        QFETCH(QAudioFormat, format);
        QFETCH(QByteArray, data);
        QFETCH(std::vector<float>, mono);
        const std::vector<float> mixed = AudioConversion::mixToMono(data, format);
        QCOMPARE(mixed.size(), mono.size());
        for (size_t i = 0; i < mono.size(); ++i)
            QCOMPARE(mixed[i], mono[i]);
    }

    void outputCounts_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("count");
        QTest::newRow("48 kHz") << 48000 << 4096 << 1365;
        QTest::newRow("44.1 kHz") << 44100 << 4096 << 1486;
        QTest::newRow("16 kHz") << 16000 << 4096 << 4096;
        QTest::newRow("16.1 kHz passes through") << 16100 << 4096 << 4096;
        QTest::newRow("15.841 kHz passes through") << 15841 << 4096 << 4096;
        QTest::newRow("16.16 kHz is resampled") << 16160 << 4096 << 4055;
        QTest::newRow("15.84 kHz is resampled") << 15840 << 4096 << 4137;
        QTest::newRow("8 kHz is upsampled") << 8000 << 4096 << 8192;
        QTest::newRow("one frame") << 48000 << 1 << 0;
        QTest::newRow("two frames at 48 kHz") << 48000 << 2 << 0;
        QTest::newRow("three frames at 48 kHz") << 48000 << 3 << 1;
        QTest::newRow("no rate") << 0 << 4096 << 0;
        QTest::newRow("negative rate") << -48000 << 4096 << 0;
    }
    void outputCounts() {
        QFETCH(int, rate);
        QFETCH(int, frames);
        QFETCH(int, count);
        const QByteArray data = floatFrames(frames, 1, [](int, int frame) { return std::sin(frame * 0.01f); });
        const std::vector<float> out =
            AudioConversion::toRecogniserSamples(data, makeFormat(QAudioFormat::Float, 1, rate));
        QCOMPARE(int(out.size()), count);
    }

    void passThroughKeepsTheSamples() {
        const QByteArray data = floatFrames(4096, 1, [](int, int frame) { return std::sin(frame * 0.37f); });
        const QAudioFormat format = makeFormat(QAudioFormat::Float, 1, 16100);
        QCOMPARE(AudioConversion::toRecogniserSamples(data, format), AudioConversion::mixToMono(data, format));
    }

    // The buffer's channels hold a ramp and a constant: every output sample is their mean at i × 3.
    void stereo48kHzBufferGivesTheResampledMean() {
        const QByteArray data =
            floatFrames(4096, 2, [](int channel, int frame) { return channel == 0 ? frame / 4096.0f : -0.25f; });
        const std::vector<float> out =
            AudioConversion::toRecogniserSamples(data, makeFormat(QAudioFormat::Float, 2, 48000));
        QCOMPARE(out.size(), size_t(1365));
        for (size_t i = 0; i < out.size(); ++i)
            QCOMPARE(out[i], (float(3 * i) / 4096.0f + -0.25f) / 2.0f);
    }

    // On a ramp x[i] = i, linear interpolation returns the read position itself, clamped to n − 2.
    void resamplingReadsInterpolatedPositions_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<std::vector<float>>("expected");
        QTest::newRow("44.1 kHz ratio") << 8 << 2.75625 << std::vector<float>{0.0f, 2.75625f};
        QTest::newRow("upsampling clamps at n - 2") << 4 << 0.5
                                                    << std::vector<float>{0, 0.5f, 1, 1.5f, 2, 2, 2, 2};
        QTest::newRow("one sample unchanged") << 1 << 3.0 << std::vector<float>{0};
        QTest::newRow("too short for one output") << 2 << 3.0 << std::vector<float>{};
    }
    void resamplingReadsInterpolatedPositions() {
        QFETCH(int, count);
        QFETCH(double, ratio);
        QFETCH(std::vector<float>, expected);
        std::vector<float> ramp;
        for (int i = 0; i < count; ++i)
            ramp.push_back(float(i));
        const std::vector<float> out = AudioConversion::resampleLinear(ramp, ratio);
        QCOMPARE(out.size(), expected.size());
        for (size_t i = 0; i < out.size(); ++i)
            QVERIFY2(std::abs(out[i] - expected[i]) < 1e-5f, qPrintable(QString::number(out[i])));
    }

    void level_data() {
        QTest::addColumn<float>("rms");
        QTest::addColumn<float>("expected");
        QTest::newRow("silence") << 0.0f << 0.08f;
        QTest::newRow("below the floor") << 0.005f << 0.08f;
        QTest::newRow("0.05") << 0.05f << 0.4f;
        QTest::newRow("0.125 reaches 1") << 0.125f << 1.0f;
        QTest::newRow("0.5 is capped") << 0.5f << 1.0f;
    }
    void level() {
        QFETCH(float, rms);
        QFETCH(float, expected);
        // Alternating signs: the quadratic mean is |value| whatever the mean.
        std::vector<float> samples(1365);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = i % 2 ? rms : -rms;
        QVERIFY2(std::abs(AudioConversion::level(samples) - expected) < 1e-5f,
                 qPrintable(QString::number(AudioConversion::level(samples))));
    }

    void deviceLookupByName_data() {
        using AudioInputDevices::Device;
        QTest::addColumn<QList<Device>>("devices");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("id");
        const QList<Device> devices{{"usb-1", "USB Headset"}, {"builtin", "Built-in Microphone"},
                                    {"usb-2", "USB Headset"}, {"unnamed", ""}};
        QTest::newRow("exact match") << devices << QStringLiteral("Built-in Microphone") << QByteArray("builtin");
        QTest::newRow("shared name gives the first") << devices << QStringLiteral("USB Headset") << QByteArray("usb-1");
        QTest::newRow("case counts") << devices << QStringLiteral("usb headset") << QByteArray();
        QTest::newRow("spacing counts") << devices << QStringLiteral("USB Headset ") << QByteArray();
        QTest::newRow("not attached") << devices << QStringLiteral("Desk Mic") << QByteArray();
        QTest::newRow("empty name never matches") << devices << QString() << QByteArray();
    }
    void deviceLookupByName() {
        QFETCH(QList<AudioInputDevices::Device>, devices);
        QFETCH(QString, name);
        QFETCH(QByteArray, id);
        const std::optional<QByteArray> found = AudioInputDevices::deviceID(name, devices);
        QCOMPARE(found.value_or(QByteArray()), id);
        QCOMPARE(found.has_value(), !id.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAudioConversion)
#include "TestAudioConversion.moc"
