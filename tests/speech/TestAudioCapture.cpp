// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "platform/AudioInputEngine.h"
#include "speech/AudioCapture.h"
#include "support/DeliveredEvents.h"
#include "support/TestEnvironment.h"

#include <QAudioFormat>
#include <QTest>
#include <QThread>

#include <memory>
#include <thread>

using namespace vantrel;

namespace {

/// What the fake input saw and does; shared with the test, which keeps it after the capture owns the engine.
struct FakeInput {
    QAudioFormat format;
    bool failNextStart = false;
    bool running = false;
    int starts = 0;
    AudioInputEngine::DataCallback onData;

    /// Delivers `block` from a thread of its own, as a real input does.
    void feed(const QByteArray& block) {
        QVERIFY(running);
        std::thread([&] { onData(block); }).join();
    }
};

class FakeEngine final : public AudioInputEngine {
public:
    explicit FakeEngine(std::shared_ptr<FakeInput> input) : m_input(std::move(input)) {}
    QAudioFormat inputFormat(const QAudioDevice&) const override { return m_input->format; }
    Result<void> start(const QAudioDevice&, const QAudioFormat& format, DataCallback onData) override {
        ++m_input->starts;
        if (m_input->failNextStart) {
            m_input->failNextStart = false;
            return Error::failure(QStringLiteral("The microphone could not be opened."), QStringLiteral("refused"));
        }
        if (format != m_input->format)
            return Error::failure(QStringLiteral("wrong format"));
        m_input->onData = std::move(onData);
        m_input->running = true;
        return {};
    }
    void stop() override {
        m_input->running = false;
        m_input->onData = nullptr;
    }

private:
    std::shared_ptr<FakeInput> m_input;
};

/// `frames` stereo float frames whose left channel holds `left` and right channel `right`.
QByteArray stereoFrames(int frames, float left, float right) {
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i) {
        samples.push_back(left);
        samples.push_back(right);
    }
    return QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(float)));
}

/// What the callbacks received, in order: "level" and "frames" entries.
struct Delivery {
    QStringList order;
    std::vector<float> levels;
    std::vector<std::vector<float>> buffers;
    bool offThread = false;

    AudioCapture::FramesCallback framesCallback() {
        return [this](const std::vector<float>& samples) {
            order.append(QStringLiteral("frames"));
            buffers.push_back(samples);
            offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        };
    }
    AudioCapture::LevelCallback levelCallback() {
        return [this](float level) {
            order.append(QStringLiteral("level"));
            levels.push_back(level);
            offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        };
    }
};

} // namespace

class TestAudioCapture : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<FakeInput> m_input;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<AudioCapture> m_capture;

private Q_SLOTS:
    void init() {
        m_input = std::make_shared<FakeInput>();
        m_input->format.setSampleFormat(QAudioFormat::Float);
        m_input->format.setChannelCount(2);
        m_input->format.setSampleRate(48000);
        m_settings = std::make_unique<Settings>(test::isolatedRoot() + QStringLiteral("/capture.ini"));
        m_capture = std::make_unique<AudioCapture>(std::make_unique<FakeEngine>(m_input), *m_settings);
    }
    void cleanup() {
        m_capture.reset();
        QVERIFY(!m_input->running);
    }

    // The callbacks run on the input's own thread, as each buffer is converted: nothing waits for the GUI thread.
    void buffersOf4096FramesArriveLevelFirstOnTheInputThread() {
        Delivery delivery;
        QVERIFY(m_capture->start(delivery.framesCallback(), delivery.levelCallback()).ok());
        QVERIFY(m_capture->isRunning());

        // 2.5 buffers in uneven blocks: two complete buffers, half of one waiting.
        m_input->feed(stereoFrames(3000, 0.01f, 0.03f));
        m_input->feed(stereoFrames(7240, 0.01f, 0.03f));
        QCOMPARE(delivery.buffers.size(), size_t(2));
        QCOMPARE(delivery.order, QStringList({"level", "frames", "level", "frames"}));
        QVERIFY(delivery.offThread);
        // 4,096 frames at 48 kHz make 1,365⅓ samples at 16 kHz: the resampler keeps pace over the stream,
        // holding a few samples back at the start; once its filter has settled, every sample is the mean.
        QVERIFY2(delivery.buffers[0].size() >= 1365 - 32 && delivery.buffers[0].size() <= 1365,
                 qPrintable(QString::number(delivery.buffers[0].size())));
        QVERIFY(delivery.buffers[1].size() == 1365 || delivery.buffers[1].size() == 1366);
        for (const std::vector<float>& buffer : delivery.buffers) {
            QVERIFY(std::abs(buffer[buffer.size() / 2] - 0.02f) < 1e-4f);
            QVERIFY(std::abs(buffer.back() - 0.02f) < 1e-4f);
        }
        QVERIFY(std::abs(delivery.levels.front() - 0.16f) < 1e-5f);

        m_input->feed(stereoFrames(2048, 0.2f, 0.2f));
        QCOMPARE(delivery.buffers.size(), size_t(3));
        QCOMPARE(delivery.levels.back(), 1.0f);
    }

    void aFailedStartLeavesTheCaptureIdleAndTheNextStartWorks() {
        m_input->failNextStart = true;
        Delivery failed;
        const Result<void> result = m_capture->start(failed.framesCallback(), failed.levelCallback());
        QVERIFY(!result.ok());
        QCOMPARE(result.error().detail, QStringLiteral("refused"));
        QVERIFY(!m_capture->isRunning());
        QVERIFY(!m_capture->onFrames());
        QVERIFY(!m_capture->onLevel());
        QVERIFY(!m_input->running);

        Delivery delivery;
        QVERIFY(m_capture->start(delivery.framesCallback(), delivery.levelCallback()).ok());
        QCOMPARE(m_input->starts, 2);
        m_input->feed(stereoFrames(4096, 0.1f, 0.1f));
        QTRY_COMPARE(delivery.buffers.size(), size_t(1));
        QVERIFY(failed.order.isEmpty());
    }

    // An input that still delivers after stop() (its contract says it does not) reaches no recording's callbacks:
    // neither the stopped one's nor the next one's.
    void buffersOfAStoppedRecordingReachNobody() {
        Delivery first;
        QVERIFY(m_capture->start(first.framesCallback(), first.levelCallback()).ok());
        const AudioInputEngine::DataCallback stale = m_input->onData;
        m_capture->stop();
        QVERIFY(!m_capture->isRunning());
        QVERIFY(!m_capture->onFrames());
        QVERIFY(!m_input->running);
        std::thread([&] { stale(stereoFrames(4096, 0.1f, 0.1f)); }).join();

        Delivery second;
        QVERIFY(m_capture->start(second.framesCallback(), second.levelCallback()).ok());
        std::thread([&] { stale(stereoFrames(4096, 0.1f, 0.1f)); }).join();
        QVERIFY(first.order.isEmpty());
        QVERIFY(second.order.isEmpty());

        m_input->feed(stereoFrames(4096, 0.1f, 0.1f));
        QCOMPARE(second.buffers.size(), size_t(1));
        QVERIFY(first.order.isEmpty());
    }

    void callbacksAreReadWhenTheBufferIsDelivered() {
        Delivery installed;
        Delivery replacement;
        QVERIFY(m_capture->start(installed.framesCallback(), installed.levelCallback()).ok());
        m_capture->setOnFrames(replacement.framesCallback());
        m_capture->setOnLevel(nullptr);
        m_input->feed(stereoFrames(4096, 0.1f, 0.1f));
        QCOMPARE(replacement.buffers.size(), size_t(1));
        QVERIFY(installed.order.isEmpty());
        QCOMPARE(replacement.order, QStringList({"frames"}));
    }

    void buffersThatGiveNoSamplesAreDropped() {
        m_input->format.setSampleRate(0);
        Delivery delivery;
        QVERIFY(m_capture->start(delivery.framesCallback(), delivery.levelCallback()).ok());
        m_input->feed(stereoFrames(8192, 0.1f, 0.1f));
        QVERIFY(test::processEventsUntilQuiet()); // what the capture posted has been delivered
        QVERIFY(delivery.order.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAudioCapture)
#include "TestAudioCapture.moc"
