// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Format.h"
#include "support/TestEnvironment.h"

#include <QTest>

#include <clocale>
#include <cstdio>

using namespace vantrel;

class TestFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fullStopUnderAGermanLocale() {
        const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
        QVERIFY2(german, "the de_DE.UTF-8 locale is missing: scripts/setup generates it");
        char plain[16];
        std::snprintf(plain, sizeof plain, "%.2f", 0.5);
        QCOMPARE(QByteArray(plain), QByteArray("0,50")); // the locale really is in force

        QCOMPARE(format::c("%.2f s", 0.5), QStringLiteral("0.50 s"));
        QCOMPARE(format::c("%.0f ms · %.2f×", 12.6, 0.25), QStringLiteral("13 ms · 0.25×"));
        QCOMPARE(format::fixed(1234.5, 1), QStringLiteral("1234.5"));
        std::setlocale(LC_ALL, "C");
    }

    void longOutputIsNotTruncated() {
        const QString text = format::c("%s-%d", QByteArray(5000, 'a').constData(), 7);
        QCOMPARE(text.size(), 5002);
        QVERIFY(text.endsWith(QStringLiteral("-7")));
    }
};

QTEST_GUILESS_MAIN(TestFormat)
#include "TestFormat.moc"
