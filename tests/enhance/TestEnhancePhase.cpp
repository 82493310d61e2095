// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/EnhancePhase.h"

#include <QTest>

using namespace vantrel;

// Checks how a back end's free-form status text is reduced to a phase, by looking for keywords in
// a fixed order and ignoring case. The data rows pair a text with the expected phase, passed as an
// int, and one test function compares them.
class TestEnhancePhase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void phaseFollowsTheFirstMatchingKeyword_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("phase");
        QTest::newRow("download") << QStringLiteral("Downloading speech model…") << int(EnhancePhase::downloading);
        QTest::newRow("verify") << QStringLiteral("Verifying…") << int(EnhancePhase::verifying);
        QTest::newRow("extract") << QStringLiteral("Extracting archive") << int(EnhancePhase::verifying);
        QTest::newRow("prepare") << QStringLiteral("Preparing on-device model…") << int(EnhancePhase::preparing);
        QTest::newRow("loading model") << QStringLiteral("LOADING MODEL weights") << int(EnhancePhase::preparing);
        QTest::newRow("send") << QStringLiteral("Sending redacted transcript to cloud") << int(EnhancePhase::uploading);
        QTest::newRow("receive") << QStringLiteral("Receiving response…") << int(EnhancePhase::receiving);
        QTest::newRow("streaming") << QStringLiteral("Streaming") << int(EnhancePhase::receiving);
        // This text holds the keywords of two rules, preparing and sending, so the row fails if
        // the rules are reordered.
        QTest::newRow("earlier rule wins") << QStringLiteral("Preparing to send") << int(EnhancePhase::preparing);
        // No keyword matches here or in the empty text below; processing is the phase left for
        // whatever the rules don't recognise.
        QTest::newRow("restoring") << QStringLiteral("Restoring entities locally") << int(EnhancePhase::processing);
        QTest::newRow("empty") << QString() << int(EnhancePhase::processing);
    }
    void phaseFollowsTheFirstMatchingKeyword() {
        QFETCH(QString, status);
        QFETCH(int, phase);
        QCOMPARE(int(enhancePhaseFromStatusText(status)), phase);
    }
};

QTEST_GUILESS_MAIN(TestEnhancePhase)
#include "TestEnhancePhase.moc"
