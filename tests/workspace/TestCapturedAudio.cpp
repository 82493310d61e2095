// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/CapturedAudio.h"

#include <QTest>

using namespace vantrel;

// Checks a store that keeps a recording's samples up to a bound and lets go of all of them once
// the bound is crossed. The table-driven test feeds buffers to a store of 10 samples and reads
// back size, order and the overflow mark. The other tests show that a reset ends the overflow and
// how a bound in samples becomes minutes.
class TestCapturedAudio : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsSamplesUpToTheBound_data();
    void keepsSamplesUpToTheBound();
    void nextRecordingStartsAfresh();
    void defaultBoundIsThirtyMinutes();
};

void TestCapturedAudio::keepsSamplesUpToTheBound_data() {
    QTest::addColumn<QList<int>>("buffers");
    QTest::addColumn<qsizetype>("kept");
    QTest::addColumn<bool>("overflowed");

    QTest::newRow("below the bound") << QList<int>{4, 4} << qsizetype(8) << false;
    QTest::newRow("exactly the bound") << QList<int>{4, 6} << qsizetype(10) << false;
    QTest::newRow("one sample past it releases everything") << QList<int>{4, 6, 1} << qsizetype(0) << true;
    // 8 + 4 = 12 crosses the bound. The last single sample would fit an emptied store, yet it is
    // dropped too, because the overflow lasts.
    QTest::newRow("nothing is kept after crossing") << QList<int>{8, 4, 1} << qsizetype(0) << true;
}

void TestCapturedAudio::keepsSamplesUpToTheBound() {
    QFETCH(QList<int>, buffers);
    QFETCH(qsizetype, kept);
    QFETCH(bool, overflowed);

    CapturedAudio audio(10);
    // Counts on across buffers, so {4, 4} holds 0 to 7 and a lost or swapped buffer shows as a
    // wrong value.
    float value = 0;
    for (int count : buffers) {
        std::vector<float> buffer(count);
        for (float& sample : buffer)
            sample = value++;
        audio.append(buffer);
    }
    QCOMPARE(audio.size(), kept);
    QCOMPARE(audio.overflowed(), overflowed);
    const std::vector<float> taken = audio.take();
    QCOMPARE(qsizetype(taken.size()), kept);
    for (qsizetype i = 0; i < kept; ++i)
        QCOMPARE(taken[i], float(i)); // in capture order
    QVERIFY(audio.isEmpty());
    // Taking the samples does not clear the overflow mark; reset() does.
    QCOMPARE(audio.overflowed(), overflowed);
}

void TestCapturedAudio::nextRecordingStartsAfresh() {
    CapturedAudio audio(4);
    audio.append(std::vector<float>(5, 0.5f));
    QVERIFY(audio.overflowed());
    audio.reset();
    QVERIFY(!audio.overflowed());
    audio.append(std::vector<float>(3, 0.5f));
    QCOMPARE(audio.size(), qsizetype(3));
}

void TestCapturedAudio::defaultBoundIsThirtyMinutes() {
    QCOMPARE(CapturedAudio().limitMinutes(), 30);
    // 4,800,000 samples at 16,000 a second are 300 s.
    QCOMPARE(CapturedAudio(16000 * 60 * 5).limitMinutes(), 5);
}

QTEST_GUILESS_MAIN(TestCapturedAudio)
#include "TestCapturedAudio.moc"
