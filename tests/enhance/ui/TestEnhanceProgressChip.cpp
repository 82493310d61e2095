// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "enhance/ui/EnhanceProgressChip.h"
#include "session/SessionStore.h"
#include "support/DeliveredEvents.h"
#include "support/EventCount.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

class TestEnhanceProgressChip : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    ManualClock m_clock{QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC)};

    QString label(const EnhanceProgressChip& chip) const { return chip.findChild<QLabel*>()->text(); }
    QProgressBar* timedBar(const EnhanceProgressChip& chip) const {
        for (QProgressBar* bar : chip.findChildren<QProgressBar*>()) {
            if (bar->maximum() > 0)
                return bar;
        }
        return nullptr;
    }

    void startRun(std::optional<double> estimate) {
        m_session->setIsEnhancing(true);
        m_session->setActiveEnhanceProviderId(EnhanceProviderID::bedrock);
        m_session->setEnhanceEstimateText(estimate ? QStringLiteral("about 40 s") : QStringLiteral("estimating\u2026"));
        m_session->setEnhanceEstimateSeconds(estimate);
        m_session->setEnhanceGenerationStartedAt(m_clock.now());
    }

private Q_SLOTS:
    void init() {
        m_settings = std::make_unique<Settings>(
            m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")));
        m_session = std::make_unique<SessionStore>(*m_settings, m_clock);
    }

    void shownOnlyWhileEnhancing() {
        QWidget window;
        auto* chip = new EnhanceProgressChip(*m_session, EnhanceProgressChip::notePaneCeiling, m_clock, &window);
        window.show();
        QVERIFY(!chip->isVisible());
        startRun(std::nullopt);
        QVERIFY(chip->isVisible());
        m_session->setIsEnhancing(false);
        QVERIFY(!chip->isVisible());
    }

    // Made while a run is going, before the versions bar takes it: it must not open as a window of its own.
    void placedDuringARunShowsInItsBarOnly() {
        startRun(std::nullopt);
        QWidget bar;
        auto* chip = new EnhanceProgressChip(*m_session, EnhanceProgressChip::notePaneCeiling, m_clock);
        QVERIFY(!chip->isVisible());
        chip->setParent(&bar);
        bar.show();
        QVERIFY(chip->isVisible());
    }

    void spinnerNamesTheBackEndAndTheEstimateText() {
        EnhanceProgressChip chip(*m_session, EnhanceProgressChip::notePaneCeiling, m_clock);
        chip.show();
        startRun(std::nullopt);
        QCOMPARE(label(chip), QStringLiteral("Enhancing on Bedrock AU\u2026 (estimating\u2026)"));
        QVERIFY(!timedBar(chip)->isVisible());
    }

    // The bar follows the clock on its 0.5 s tick and stops at the ceiling once past the estimate.
    void timedBarCountsDownOnItsTick() {
        EnhanceProgressChip chip(*m_session, EnhanceProgressChip::notePaneCeiling, m_clock);
        chip.show();
        startRun(40.0);
        QVERIFY(timedBar(chip)->isVisible());
        QCOMPARE(label(chip), QStringLiteral("About 40 s left \u00B7 Bedrock AU"));

        m_clock.advanceMs(10000);
        QTRY_COMPARE_WITH_TIMEOUT(label(chip), QStringLiteral("About 30 s left \u00B7 Bedrock AU"), 1500);
        QCOMPARE(timedBar(chip)->value(), 250);

        m_clock.advanceMs(50000);
        QTRY_COMPARE_WITH_TIMEOUT(label(chip), QStringLiteral("Almost there\u2026 \u00B7 Bedrock AU"), 1500);
        QCOMPARE(timedBar(chip)->value(), 950);
    }

    // Each layout of the chip lays the workbench around it out again; a tick that shows the same lays out nothing.
    void aTickThatChangesNothingLaysNothingOut() {
        EnhanceProgressChip chip(*m_session, EnhanceProgressChip::notePaneCeiling, m_clock);
        chip.show();
        startRun(40.0);
        QVERIFY(test::processEventsUntilQuiet()); // the layout of the start, and the layouts it asked for
        test::EventCount layouts(chip, QEvent::LayoutRequest);
        auto* tick = chip.findChild<QTimer*>(QStringLiteral("progressTick"));
        QVERIFY(tick);
        QSignalSpy ticked(tick, &QTimer::timeout);
        QVERIFY(ticked.wait());                   // a tick, with the clock standing still
        QVERIFY(test::processEventsUntilQuiet()); // and what it asked for
        QCOMPARE(layouts.count(), 0);
    }

    void endOfRunStopsTheTick() {
        EnhanceProgressChip chip(*m_session, EnhanceProgressChip::notePaneCeiling, m_clock);
        chip.show();
        startRun(40.0);
        m_session->setIsEnhancing(false);
        const QString shown = label(chip);
        m_clock.advanceMs(10000);
        QTest::qWait(600); // past the next of the 500 ms ticks, had it kept ticking
        QCOMPARE(label(chip), shown);
    }
};

QTEST_MAIN(TestEnhanceProgressChip)
#include "TestEnhanceProgressChip.moc"
