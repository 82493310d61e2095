// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/AudioConversion.h"
#include "speech/AudioInputDevices.h"
#include "speech/AudioTap.h"
#include "support/TestEnvironment.h"

#include <QAudioFormat>
#include <QTest>

#include <cmath>
#include <cstring>

using namespace vantrel;

namespace {

// Checks how raw input audio becomes 16 kHz mono floats: mixing channels, cutting a byte stream
// into buffers and resampling them in a tap, turning loudness into a level, and picking an input
// device by its name. The larger cases are tables: a slot ending in _data adds the rows, and the
// slot with the same base name runs once for each row. Small helpers build the formats and the raw
// bytes, and one of them drives a tap and joins what its callback receives. The inputs are made up
// in memory, device lists included, and the slots share no state.
QAudioFormat makeFormat(QAudioFormat::SampleFormat sampleFormat, int channels, int rate) {
    QAudioFormat format;
    format.setSampleFormat(sampleFormat);
    format.setChannelCount(channels);
    format.setSampleRate(rate);
    return format;
}

template <class Sample>
QByteArray bytesOf(const std::vector<Sample>& samples) {
    // The constructor given a pointer and a size copies the bytes, so the result stays valid after
    // `samples` is gone.
    return QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(Sample)));
}

/// `frames` interleaved float frames whose channel c holds value(c, frame).
QByteArray floatFrames(int frames, int channels, const std::function<float(int, int)>& value) {
    std::vector<float> samples;
    // Frames outside and channels inside give the interleaved layout: two channels come out as c0
    // f0, c1 f0, c0 f1, c1 f1.
    for (int frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < channels; ++channel)
            samples.push_back(value(channel, frame));
    return bytesOf(samples);
}

/// Everything a tap makes of `data`, written in blocks of 1,000 bytes as an input device would.
std::vector<float> tapped(const QAudioFormat& format, const QByteArray& data) {
    std::vector<float> out;
    // The level is ignored here; the samples of successive buffers are joined in the order they
    // arrive.
    AudioTap tap(format,
                 [&out](float, std::vector<float> samples) { out.insert(out.end(), samples.begin(), samples.end()); });
    // Block edges do not fall on buffer edges: 4,096 mono float frames are 16,384 bytes, so the
    // 17th block straddles the first boundary and the tap has to carry the rest over. mid()
    // shortens the last block to what is left.
    for (qsizetype offset = 0; offset < data.size(); offset += 1000)
        tap.write(data.mid(offset, 1000));
    return out;
}

} // namespace

class TestAudioConversion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mixesChannelsToTheirMean_data() {
        QTest::addColumn<QAudioFormat>("format");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<std::vector<float>>("mono");
        // Int16 is scaled by 1/32768 before averaging: (16384, -16384) cancels to 0, (32767, 0)
        // gives 32767/65536, and two times -32768 gives exactly -1.
        QTest::newRow("int16 stereo") << makeFormat(QAudioFormat::Int16, 2, 48000)
                                      << bytesOf<qint16>({16384, -16384, 32767, 0, -32768, -32768})
                                      << std::vector<float>{0.0f, 32767.0f / 65536.0f, -1.0f};
        QTest::newRow("float three channels")
            << makeFormat(QAudioFormat::Float, 3, 44100) << bytesOf<float>({0.3f, 0.6f, 0.9f, -0.3f, 0.0f, 0.0f})
            << std::vector<float>{(0.3f + 0.6f + 0.9f) / 3.0f, -0.1f};
        // Unsigned bytes are centred on 128: 192 becomes (192 - 128) / 128 = 0.5 and 0 becomes -1.
        QTest::newRow("uint8 mono") << makeFormat(QAudioFormat::UInt8, 1, 16000) << bytesOf<quint8>({128, 192, 0})
                                    << std::vector<float>{0.0f, 0.5f, -1.0f};
        // 1073741824 is 2^30, half of full scale. The minimum is written as a subtraction because
        // 2147483648 does not fit an int literal.
        QTest::newRow("int32 mono") << makeFormat(QAudioFormat::Int32, 1, 16000)
                                    << bytesOf<qint32>({1073741824, -2147483647 - 1})
                                    << std::vector<float>{0.5f, -1.0f};
        // The third sample has no right channel to pair with, so one frame comes out, not two.
        QTest::newRow("partial frame ignored") << makeFormat(QAudioFormat::Int16, 2, 48000)
                                               << bytesOf<qint16>({16384, 16384, 100}) << std::vector<float>{0.5f};
        QTest::newRow("unknown sample format")
            << makeFormat(QAudioFormat::Unknown, 1, 16000) << bytesOf<qint16>({1, 2, 3}) << std::vector<float>{};
    }
    void mixesChannelsToTheirMean() {
        QFETCH(QAudioFormat, format);
        QFETCH(QByteArray, data);
        QFETCH(std::vector<float>, mono);
        const std::vector<float> mixed = AudioConversion::mixToMono(data, format);
        // Equal sizes are checked first, since the loop indexes both vectors by the expected
        // length.
        QCOMPARE(mixed.size(), mono.size());
        for (size_t i = 0; i < mono.size(); ++i)
            QCOMPARE(mixed[i], mono[i]);
    }

    // Over a stream of tap buffers the output keeps pace with the input at 16 kHz, less the few samples the
    // resampler's filter holds back; rates within 1 % pass through sample for sample.
    void tapOutputKeepsPace_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("count");
        QTest::addColumn<bool>("exact");
        // Twelve whole buffers, 49,152 frames; as a double, so the divisions below keep their
        // fractions, such as 17,832.9 samples for 44.1 kHz.
        const double frames = 12 * AudioConversion::tapBufferFrames;
        QTest::newRow("48 kHz") << 48000 << frames / 3 << false;
        QTest::newRow("44.1 kHz") << 44100 << frames * 16000 / 44100 << false;
        QTest::newRow("16 kHz") << 16000 << frames << true;
        QTest::newRow("16.1 kHz passes through") << 16100 << frames << true;
        // 159 Hz off is 0.994 % and still passes through, while 15,840 and 16,160 Hz are off by
        // exactly 1 % and are resampled: the limit itself is outside the pass-through range.
        QTest::newRow("15.841 kHz passes through") << 15841 << frames << true;
        QTest::newRow("16.16 kHz is resampled") << 16160 << frames * 16000 / 16160 << false;
        QTest::newRow("15.84 kHz is resampled") << 15840 << frames * 16000 / 15840 << false;
        QTest::newRow("8 kHz is upsampled") << 8000 << frames * 2 << false;
        // Without a positive rate there is no ratio to resample by, and the tap gives no samples
        // at all.
        QTest::newRow("no rate") << 0 << 0.0 << true;
        QTest::newRow("negative rate") << -48000 << 0.0 << true;
    }
    void tapOutputKeepsPace() {
        QFETCH(int, rate);
        QFETCH(double, count);
        QFETCH(bool, exact);
        const QByteArray data = floatFrames(12 * AudioConversion::tapBufferFrames, 1,
                                            [](int, int frame) { return 0.5f * std::sin(frame * 0.01f); });
        const std::vector<float> out = tapped(makeFormat(QAudioFormat::Float, 1, rate), data);
        // Resampled streams may fall up to 64 samples short for the filter's delay, or run one
        // over from rounding: 48 kHz expects 16,384 and accepts 16,320 to 16,385.
        if (exact)
            QCOMPARE(double(out.size()), count);
        else
            QVERIFY2(double(out.size()) <= count + 1 && double(out.size()) >= count - 64,
                     qPrintable(QString::number(out.size())));
    }

    void tapPassesTheSamplesThroughNearSixteenKilohertz() {
        // One full buffer, so that nothing is left waiting in the tap and the whole input can be
        // compared.
        const QByteArray data = floatFrames(4096, 1, [](int, int frame) { return std::sin(frame * 0.37f); });
        const QAudioFormat format = makeFormat(QAudioFormat::Float, 1, 16100);
        QCOMPARE(tapped(format, data), AudioConversion::mixToMono(data, format));
    }

    // The buffers' channels hold two constants: once the filter has settled, every sample is their mean.
    void stereo48kHzTapGivesTheResampledMean() {
        const QByteArray data = floatFrames(3 * 4096, 2, [](int channel, int) { return channel == 0 ? 0.5f : -0.25f; });
        const std::vector<float> out = tapped(makeFormat(QAudioFormat::Float, 2, 48000), data);
        // 12,288 frames at 48 kHz make 4,096 samples; the lower bound leaves room for those the
        // filter holds back.
        QVERIFY(out.size() > 4000);
        // The first 64 samples are skipped as the filter's run-in. The mean is (0.5 - 0.25) / 2 =
        // 0.125.
        for (size_t i = 64; i < out.size(); ++i)
            QVERIFY2(std::abs(out[i] - 0.125f) < 1e-3f, qPrintable(QString::number(out[i])));
    }

    void tapDropsBuffersItCannotRead() {
        int buffers = 0;
        AudioTap tap(makeFormat(QAudioFormat::Unknown, 1, 48000), [&buffers](float, std::vector<float>) { ++buffers; });
        // An Unknown sample format has zero bytes per frame in Qt, so plenty of bytes still cannot
        // be cut into frames, and the callback must not run.
        tap.write(QByteArray(8 * 4096, '\1'));
        QCOMPARE(buffers, 0);
    }

    void level_data() {
        QTest::addColumn<float>("rms");
        QTest::addColumn<float>("expected");
        // The rows fit a level of eight times the RMS, held between 0.08 and 1: 0.005 gives 0.04
        // and is raised to 0.08, 0.05 gives 0.4, and 0.5 gives 4 and is cut to 1.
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
        // Two devices share a name to show that list order decides, and one has an empty name that
        // an empty query must still not find.
        const QList<Device> devices{
            {"usb-1", "USB Headset"}, {"builtin", "Built-in Microphone"}, {"usb-2", "USB Headset"}, {"unnamed", ""}};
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
        // Tells a missing device from one found with an empty id, which value_or() above would
        // make look alike.
        QCOMPARE(found.has_value(), !id.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAudioConversion)
#include "TestAudioConversion.moc"
