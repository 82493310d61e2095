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

    void waitsInWords_data() {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("words");
        QTest::newRow("under a second") << qint64(200) << QStringLiteral("1 second");
        QTest::newRow("seconds") << qint64(45'900) << QStringLiteral("45 seconds");
        QTest::newRow("one minute") << qint64(60'000) << QStringLiteral("1 minute");
        QTest::newRow("minutes, rounded down") << qint64(299'000) << QStringLiteral("4 minutes");
    }
    void waitsInWords() {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, words);
        QCOMPARE(format::waitText(std::chrono::milliseconds(milliseconds)), words);
    }
};

QTEST_GUILESS_MAIN(TestFormat)
#include "TestFormat.moc"
