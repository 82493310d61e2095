// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/ui/EnhancePhaseGlyph.h"
#include "enhance/ui/EnhancePhaseIcon.h"
#include "support/EventCount.h"

#include <QElapsedTimer>
#include <QTest>

using namespace vantrel;

namespace {

// Green (0.39) lies above red (0.23), the property tintedPixels() tests for; a tint without that
// gap would make its count meaningless.
const QColor tint = QColor::fromRgbF(0.23f, 0.39f, 0.35f);

QImage render(EnhancePhaseIcon& icon) { return icon.grab().toImage(); }

// Counts the pixels that are not fully transparent and hold more green than red. A white, grey or
// black background has equal channels and adds nothing.
int tintedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.alpha() > 0 && colour.greenF() > colour.redF())
                ++count;
        }
    }
    return count;
}

} // namespace

// Checks the glyph's table first, then the widget that draws it, by comparing grabbed images and
// by reading animationProgress(). That progress is a fraction of the phase's cycle, so a limit
// such as 0.3 stands for a different time in each phase.
class TestEnhancePhaseIcon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Enums travel as int, so a failed comparison prints plain numbers.
    void everyPhaseHasItsOwnSymbolAndMotion_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("effect");
        QTest::addColumn<int>("cycleMs");
        using E = EnhancePhaseGlyph::Effect;
        QTest::newRow("downloading") << int(EnhancePhase::downloading) << int(E::variableColour) << 1200;
        QTest::newRow("verifying") << int(EnhancePhase::verifying) << int(E::pulse) << 1000;
        QTest::newRow("preparing") << int(EnhancePhase::preparing) << int(E::pulse) << 1000;
        QTest::newRow("uploading") << int(EnhancePhase::uploading) << int(E::variableColour) << 1200;
        QTest::newRow("receiving") << int(EnhancePhase::receiving) << int(E::variableColour) << 1200;
        QTest::newRow("processing turns every 2.2 s") << int(EnhancePhase::processing) << int(E::rotation) << 2200;
    }
    void everyPhaseHasItsOwnSymbolAndMotion() {
        QFETCH(int, phase);
        QFETCH(int, effect);
        QFETCH(int, cycleMs);
        const auto shown = EnhancePhase(phase);
        QCOMPARE(int(EnhancePhaseGlyph::effect(shown)), effect);
        QCOMPARE(EnhancePhaseGlyph::cycleMs(shown), cycleMs);
        const QRectF box(0, 0, 16, 16);
        const QList<QPainterPath> layers = EnhancePhaseGlyph::layers(shown, box);
        QVERIFY(!layers.isEmpty());
        // A layer may stick out by one unit on each side, so its bounds must lie between -1 and 17
        // on both axes.
        for (const QPainterPath& layer : layers)
            QVERIFY(box.adjusted(-1, -1, 1, 1).contains(layer.boundingRect()));
        // Lit one after the other, a variable-colour symbol needs more than one layer.
        if (effect == int(EnhancePhaseGlyph::Effect::variableColour))
            QVERIFY(layers.size() > 1);

        EnhancePhaseIcon icon(shown, tint);
        icon.show();
        QVERIFY(tintedPixels(render(icon)) > 10);
    }

    void symbolsDiffer() {
        QList<QImage> images;
        for (EnhancePhase phase : {EnhancePhase::downloading, EnhancePhase::verifying, EnhancePhase::preparing,
                                   EnhancePhase::uploading, EnhancePhase::receiving, EnhancePhase::processing}) {
            // The icon is never shown and so does not animate; a difference between two images
            // comes from the symbol, not from the moment of the grab.
            EnhancePhaseIcon icon(phase, tint);
            images.append(icon.grab().toImage());
        }
        for (qsizetype i = 0; i < images.size(); ++i) {
            // Starting at i + 1 compares each pair once: 15 pairs for the six phases.
            for (qsizetype j = i + 1; j < images.size(); ++j)
                QVERIFY2(images[i] != images[j],
                         qPrintable(QStringLiteral("phases %1 and %2 look alike").arg(i).arg(j)));
        }
    }

    void newPhaseRestartsTheAnimation() {
        EnhancePhaseIcon icon(EnhancePhase::uploading, tint);
        QVERIFY(!icon.isAnimating());
        icon.show();
        QVERIFY(icon.isAnimating());
        // Both phases here run on a 1200 ms cycle, so this waits about 360 ms. Progress has to
        // pass 0.3 first, or a value below 0.2 after the change would not prove a restart.
        QTRY_VERIFY(icon.animationProgress() > 0.3);
        icon.setPhase(EnhancePhase::receiving);
        QVERIFY(icon.animationProgress() < 0.2);
        // Moves away from zero again, so that a wrong restart below would show as a drop under the
        // saved progress.
        QTRY_VERIFY(icon.animationProgress() > 0.1);
        const double progress = icon.animationProgress();
        icon.setPhase(EnhancePhase::receiving); // the same phase keeps its round going
        QVERIFY(icon.animationProgress() >= progress);
        icon.hide();
        QVERIFY(!icon.isAnimating());
    }

    void newPhaseRedrawsTheSymbol() {
        // Neither icon is shown, so both are grabbed at rest and can be compared pixel for pixel.
        EnhancePhaseIcon icon(EnhancePhase::processing, tint);
        icon.setPhase(EnhancePhase::verifying);
        EnhancePhaseIcon fresh(EnhancePhase::verifying, tint);
        QCOMPARE(render(icon), render(fresh));
    }

    // Qt's animation clock would redraw it sixty times a second, and the strip behind it with it.
    void redrawsAtItsFrameRate() {
        EnhancePhaseIcon icon(EnhancePhase::processing, tint);
        icon.show();
        QVERIFY(QTest::qWaitForWindowExposed(&icon));
        // Made only once the window is exposed, which keeps earlier redraws out of the count.
        test::EventCount paints(icon, QEvent::Paint);
        QElapsedTimer clock;
        clock.start();
        // Until it has redrawn a few times: at sixty redraws a second that comes too early.
        QTRY_VERIFY_WITH_TIMEOUT(paints.count() >= 3, 10000);
        // Read right after the wait, so the upper bound covers the same span as the counted
        // redraws. The extra 1 allows for a redraw that falls at the very start of it.
        const qint64 elapsedMs = clock.elapsed();
        QVERIFY2(paints.count() >= 3 && paints.count() <= elapsedMs * EnhancePhaseIcon::frameRate / 1000 + 1,
                 qPrintable(QStringLiteral("%1 redraws in %2 ms").arg(paints.count()).arg(elapsedMs)));
    }

    void gearTurns() {
        EnhancePhaseIcon icon(EnhancePhase::processing, tint);
        icon.show();
        const QImage first = render(icon);
        // At 2200 ms a turn this window runs from 44 to 220 ms, or 7.2° to 36°. If a slow poll
        // misses it, it comes round again within the five seconds the macro waits.
        QTRY_VERIFY(icon.animationProgress() > 0.02 && icon.animationProgress() < 0.1); // short of the 45° symmetry
        QVERIFY(render(icon) != first);
    }
};

QTEST_MAIN(TestEnhancePhaseIcon)
#include "TestEnhancePhaseIcon.moc"
