// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/CaptureHandOver.h"
#include "workspace/ScriptedSpeechProvider.h"

#include <QTest>

#include <thread>

using namespace vantrel;
using vantrel::test::ScriptedStream;

namespace {

const QDateTime kStart(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

} // namespace

class TestCaptureHandOver : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The capture thread asks the GUI thread once; it asks again only after a collection found nothing, so the
    // GUI thread alone sets the pace. What was handed over arrives whole and in order.
    void wakesOnceUntilACollectionFindsNothing() {
        auto stream = std::make_shared<ScriptedStream>();
        ManualClock clock(kStart);
        int wakes = 0;
        CaptureHandOver handOver(stream, clock, [&wakes] { ++wakes; });

        std::thread([&] {
            for (int i = 1; i <= 3; ++i) {
                handOver.takeLevel(float(i) / 10);
                handOver.takeFrames(std::vector<float>(4, float(i)));
            }
        }).join();
        QCOMPARE(wakes, 1);
        QCOMPARE(stream->received.size(), size_t(12));

        clock.advanceMs(500); // the first buffer's time is its arrival, not its collection
        const CaptureHandOver::Collected collected = handOver.collect();
        QCOMPARE(collected.levels, (std::vector<float>{0.1f, 0.2f, 0.3f}));
        QCOMPARE(collected.samples, stream->received);
        QCOMPARE(handOver.firstFrameAt(), std::optional<QDateTime>(kStart));
        QVERIFY(collected.appended);
        QVERIFY(!collected.failure);

        handOver.takeFrames(std::vector<float>(4, 4.0f));
        QCOMPARE(wakes, 1); // not collected empty yet: the GUI thread comes by itself
        const CaptureHandOver::Collected later = handOver.collect();
        QCOMPARE(later.samples.size(), size_t(4));
        QCOMPARE(handOver.firstFrameAt(), std::optional<QDateTime>(kStart)); // stamped once per hand-over
        QVERIFY(handOver.collect().isEmpty());
        handOver.takeLevel(0.5f);
        QCOMPARE(wakes, 2);
    }

    void reportsTheLatestRefusedAppend() {
        auto stream = std::make_shared<ScriptedStream>();
        CaptureHandOver handOver(stream, Clock::system(), [] {});
        stream->appendFailure = Error::failure(QStringLiteral("audioFormatUnsupported"));
        handOver.takeFrames(std::vector<float>(4, 0.1f));
        CaptureHandOver::Collected collected = handOver.collect();
        QCOMPARE(collected.failure->message, QStringLiteral("audioFormatUnsupported"));
        QVERIFY(collected.lastAppendFailed);
        QCOMPARE(collected.samples.size(), size_t(4)); // still kept for attribution, as the capture heard it

        stream->appendFailure.reset();
        handOver.takeFrames(std::vector<float>(4, 0.1f));
        collected = handOver.collect();
        QVERIFY(!collected.failure);
        QVERIFY(!collected.lastAppendFailed);
    }

    // After close() nothing reaches the stream and nobody is woken; what came before is still collected.
    void aBufferAfterCloseReachesNothing() {
        auto stream = std::make_shared<ScriptedStream>();
        int wakes = 0;
        CaptureHandOver handOver(stream, Clock::system(), [&wakes] { ++wakes; });
        handOver.takeFrames(std::vector<float>(4, 0.1f));
        handOver.close();
        std::thread([&] {
            handOver.takeLevel(0.5f);
            handOver.takeFrames(std::vector<float>(4, 0.2f));
        }).join();

        QCOMPARE(stream->received.size(), size_t(4));
        QCOMPARE(wakes, 1);
        const CaptureHandOver::Collected collected = handOver.collect();
        QCOMPARE(collected.samples, std::vector<float>(4, 0.1f));
        QVERIFY(collected.levels.empty());
        QCOMPARE(stream.use_count(), 1); // the hand-over let go of the stream
    }
};

QTEST_GUILESS_MAIN(TestCaptureHandOver)
#include "TestCaptureHandOver.moc"
