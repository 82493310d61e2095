// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/IntentDetector.h"

#include "support/TestEnvironment.h"

#include <QTest>

using namespace vantrel;

class TestIntentDetector : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void plan_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("modelOnDisk");
        QTest::addColumn<int>("kind");
        using Kind = IntentDetector::Plan::Kind;
        for (EnhanceProviderID provider : allEnhanceProviderIDs)
            QTest::addRow("%s with model", qPrintable(rawValue(provider)))
                << rawValue(provider) << true << int(Kind::onDevice);
        QTest::newRow("cloud") << "cloud-openrouter" << false << int(Kind::cloud);
        QTest::newRow("bedrock") << "bedrock-au" << false << int(Kind::cloud);
        QTest::newRow("apple") << "apple-foundation" << false << int(Kind::offerModelDownload);
        QTest::newRow("mlx") << "mlx-local" << false << int(Kind::offerModelDownload);
    }

    void plan() {
        QFETCH(QString, provider);
        QFETCH(bool, modelOnDisk);
        QFETCH(int, kind);
        const IntentDetector::Plan plan = IntentDetector::plan(*enhanceProviderFromRawValue(provider), modelOnDisk);
        QCOMPARE(int(plan.kind), kind);
        QVERIFY(plan.reason.isEmpty());
    }

    void unavailablePlansCompareTheirReasons() {
        using Plan = IntentDetector::Plan;
        QVERIFY(Plan::unavailable(QStringLiteral("a")) == Plan::unavailable(QStringLiteral("a")));
        QVERIFY(Plan::unavailable(QStringLiteral("a")) != Plan::unavailable(QStringLiteral("b")));
        QVERIFY(Plan::unavailable(QString()) != Plan::offerModelDownload());
    }
};

QTEST_GUILESS_MAIN(TestIntentDetector)
#include "TestIntentDetector.moc"
