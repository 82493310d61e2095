// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/ui/EnhancePhaseIcon.h"
#include "support/TestEnvironment.h"
#include "workspace/ui/WaveformStrip.h"
#include "workspace/ui/WaveformStripGeometry.h"

#include <QLabel>
#include <QTest>

using namespace vantrel;

namespace {

/// 48 distinct levels, oldest first: 0.02, 0.04, … 0.96.
QList<double> rampOf48() {
    // Counting from 1 makes the sample at index k equal (k + 1) × 0.02, so the newest 14 start at
    // index 34 with 0.70, which the 100-wide row of barRects_data relies on.
    QList<double> samples;
    for (int i = 1; i <= 48; ++i)
        samples.append(i * 0.02);
    return samples;
}

// Renders the widget afresh on each call, so two calls can show different states. The point is
// rounded to a whole pixel, 291.5 becoming 292, and used unscaled as an image coordinate, which
// matches widget coordinates at a device pixel ratio of 1.
QColor pixel(QWidget& widget, QPointF at) { return widget.grab().toImage().pixelColor(at.toPoint()); }

} // namespace

// The layout and the choice of content are checked as tables against WaveformStripGeometry,
// without a widget; the later tests drive a shown WaveformStrip and read back its label, its icon
// and its pixels. Each _data slot fills the rows for the slot of the same name, which runs once
// per row.
class TestWaveformStrip : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void barCount_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("count");
        // The expected counts follow floor((width − 16) / 6) with a minimum of 1: 8 px of margin
        // on each side and 6 px from one bar to the next. So 28 gives 12 / 6 = 2, while 27 gives
        // 11 / 6, cut to 1.
        QTest::newRow("304 fits 48") << 304.0 << 48;
        QTest::newRow("100 fits 14") << 100.0 << 14;
        QTest::newRow("28 fits 2") << 28.0 << 2;
        QTest::newRow("27 falls to 1") << 27.0 << 1;
        QTest::newRow("narrower than the margins") << 10.0 << 1;
        QTest::newRow("no width") << 0.0 << 1;
    }
    void barCount() {
        QFETCH(double, width);
        QFETCH(int, count);
        QCOMPARE(WaveformStripGeometry::barCount(width), count);
    }

    void barRects_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<double>>("samples");
        QTest::addColumn<QList<QRectF>>("expected"); // the oldest and the newest bar drawn; empty: none
        QTest::addColumn<int>("count");
        const QList<double> ramp = rampOf48();
        // (36 − 8) × sample high, centred on 18.
        const auto bar = [](double left, double sample) {
            // The 4 px floor takes over below a sample of 1/7: 0.02 would give a height of 0.56
            // and is expected 4 high, while 0.96 gives 26.88.
            const double h = std::max(28 * sample, 4.0);
            return QRectF(left, 18 - h / 2, 3, h);
        };
        QTest::newRow("304: all 48, oldest at 8") << 304.0 << ramp << QList{bar(8, 0.02), bar(290, 0.96)} << 48;
        // The newest bar starts at width − 14, here 86, and older ones step left by 6, so the 14th
        // lies at 86 − 78 = 8, the left margin. The 34 older samples are dropped.
        QTest::newRow("100: newest 14") << 100.0 << ramp << QList{bar(8, 0.70), bar(86, 0.96)} << 14;
        // With a single bar, first and last are the same rectangle, so it is listed twice.
        QTest::newRow("below 28: newest only") << 20.0 << ramp << QList{bar(6, 0.96), bar(6, 0.96)} << 1;
        QTest::newRow("few samples keep to the right")
            << 304.0 << QList<double>{0.5, 0.25, 1.0} << QList{bar(278, 0.5), bar(290, 1.0)} << 3;
        QTest::newRow("idle level raised to 4")
            << 304.0 << QList<double>(48, 0.08) << QList{QRectF(8, 16, 3, 4), QRectF(290, 16, 3, 4)} << 48;
        QTest::newRow("full level is 28 high from 4")
            << 304.0 << QList<double>{1.0} << QList{QRectF(290, 4, 3, 28), QRectF(290, 4, 3, 28)} << 1;
        QTest::newRow("no samples") << 304.0 << QList<double>{} << QList<QRectF>{} << 0;
    }
    void barRects() {
        QFETCH(double, width);
        QFETCH(QList<double>, samples);
        QFETCH(QList<QRectF>, expected);
        QFETCH(int, count);
        const QList<QRectF> rects = WaveformStripGeometry::barRects(samples, width);
        QCOMPARE(rects.size(), count);
        // An empty list has no first or last element to read.
        if (count == 0)
            return;
        QCOMPARE(rects.first(), expected.first());
        QCOMPARE(rects.last(), expected.last());
        // The two ends are fixed above; the even step of 6 fixes the bars between them.
        for (qsizetype i = 1; i < rects.size(); ++i)
            QCOMPARE(rects[i].left() - rects[i - 1].left(), 6.0);
    }

    void contentChoice_data() {
        QTest::addColumn<bool>("isRecording");
        QTest::addColumn<std::optional<QString>>("status");
        QTest::addColumn<bool>("bars");
        QTest::newRow("idle") << false << std::optional<QString>() << true;
        QTest::newRow("step running") << false << std::optional(QStringLiteral("Receiving edits from Bedrock AU…"))
                                      << false;
        // A set but empty text still counts as a running step: having a value decides, not its
        // length.
        QTest::newRow("empty step text") << false << std::optional(QString()) << false;
        QTest::newRow("recording") << true << std::optional<QString>() << true;
        QTest::newRow("recording during a step") << true << std::optional(QStringLiteral("Sending…")) << true;
    }
    void contentChoice() {
        QFETCH(bool, isRecording);
        QFETCH(std::optional<QString>, status);
        QFETCH(bool, bars);
        QCOMPARE(WaveformStripGeometry::showsBars(isRecording, status), bars);
    }

    void stepTextReplacesTheBarsAndGoesAgain() {
        WaveformStrip strip;
        strip.resize(304, 36);
        strip.show();
        auto* label = strip.findChild<QLabel*>();
        QVERIFY(label);
        QVERIFY(!label->isVisible());

        strip.setPipelineStatus(QStringLiteral("Receiving edits from Bedrock AU…"));
        QVERIFY(!strip.showsBars());
        QCOMPARE(strip.statusText(), QStringLiteral("Receiving edits from Bedrock AU…"));
        QTRY_VERIFY(label->isVisible());
        QVERIFY(strip.phaseIcon()->isVisible());
        QCOMPARE(strip.phaseIcon()->phase(), EnhancePhase::receiving);
        QVERIFY(strip.phaseIcon()->x() < label->x()); // the symbol stands in front of the text
        // A new text must change the phase even while another is shown; the phase can only come
        // from the text, as none is passed in.
        strip.setPipelineStatus(QStringLiteral("Restoring entities locally"));
        QCOMPARE(strip.phaseIcon()->phase(), EnhancePhase::processing);

        // The step's status is still set when recording starts, so this checks that recording
        // takes precedence.
        strip.setRecording(true);
        QVERIFY(strip.showsBars());
        strip.setRecording(false);
        strip.setPipelineStatus(std::nullopt);
        QVERIFY(strip.showsBars());
        QTRY_VERIFY(!label->isVisible());
    }

    void longStepTextIsElidedWithinItsLabel_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        QTest::newRow("the strip's widest") << 240 << QStringLiteral("Receiving edits from Bedrock AU\u2026");
        QTest::newRow("the strip's narrowest") << 120 << QStringLiteral("Receiving edits from Bedrock AU\u2026");
        QTest::newRow("long") << 200
                              << QStringLiteral("Privacy scan (on-device) · chunk 1/3 of a very long transcript");
    }
    void longStepTextIsElidedWithinItsLabel() {
        QFETCH(int, width);
        QFETCH(QString, text);
        WaveformStrip strip;
        strip.resize(width, 36);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        strip.setPipelineStatus(text);
        auto* label = strip.findChild<QLabel*>();
        QTRY_VERIFY(label->isVisible());
        const QString shown = strip.statusText();
        QVERIFY2(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width(),
                 qPrintable(shown + QStringLiteral(" is cut by its label")));
        // Two of the texts end in an ellipsis of their own and would pass the first half uncut;
        // the shorter length is what proves the cut.
        QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.size() < text.size(), qPrintable(shown));
        // Without its ellipsis the shown text must be a prefix of the full one: cut at the end,
        // not in the middle.
        QVERIFY(text.startsWith(shown.chopped(1)));
        QVERIFY(label->toolTip().contains(text));
    }

    // The newest bar is drawn in the accent colour while recording and in a faint grey at rest.
    void barsAreDrawnInTheirColour() {
        WaveformStrip strip;
        strip.resize(304, 36);
        strip.show();
        strip.setSamples(QList<double>(48, 1.0));
        // The newest bar spans x 290 to 293 and, at full level, y 4 to 32, so this point lies well
        // inside it; the next one falls to the right of it.
        const QPointF newestBar(291.5, 18);
        const QPointF gap(295.5, 18);
        QTest::qWait(150); // past the bars' 80 ms ease-out

        const QColor atRest = pixel(strip, newestBar);
        const QColor background = pixel(strip, gap);
        QVERIFY(atRest != background);
        QVERIFY(std::abs(atRest.redF() - atRest.blueF()) < 0.05f); // grey

        strip.setRecording(true);
        QTRY_VERIFY(pixel(strip, newestBar) != atRest);
        // Only the hue is compared, so the bar may differ from the palette's highlight in
        // lightness and saturation.
        const QColor accent = strip.palette().color(QPalette::Highlight);
        const QColor recording = pixel(strip, newestBar);
        QVERIFY(std::abs(recording.hueF() - accent.hueF()) < 0.05f);
        QCOMPARE(pixel(strip, gap), background);
    }
};

QTEST_MAIN(TestWaveformStrip)
#include "TestWaveformStrip.moc"
