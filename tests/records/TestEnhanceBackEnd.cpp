// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/EnhanceProviderID.h"
#include "support/TestEnvironment.h"

#include <QTest>

using namespace vantrel;

// Checks that each listed provider survives conversion to its raw text and back, and that other
// text gives no provider.
class TestEnhanceBackEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void providerRawValuesRoundTrip() {
        QStringList raw;
        for (EnhanceProviderID provider : allEnhanceProviderIDs) {
            raw.append(rawValue(provider));
            QCOMPARE(enhanceProviderFromRawValue(rawValue(provider)), provider);
        }
        // Pins both the spelling and the order of the list.
        QCOMPARE(raw, (QStringList{"cloud-openrouter", "apple-foundation", "bedrock-au", "mlx-local"}));
        // Matching is exact: "bedrock-au" is known, this is not.
        QVERIFY(!enhanceProviderFromRawValue(QStringLiteral("Bedrock-AU")));
        QVERIFY(!enhanceProviderFromRawValue(QString()));
    }
};

QTEST_GUILESS_MAIN(TestEnhanceBackEnd)
#include "TestEnhanceBackEnd.moc"
