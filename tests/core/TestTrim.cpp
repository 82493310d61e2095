// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Trim.h"

#include <QTest>

using namespace vantrel;

// Checks trimming at both ends of text and of bytes. Only spaces and tabs go, unlike Qt's own
// trimmed(), which also takes line breaks; a third function takes the characters to drop from a
// predicate. Results are turned into owned strings for comparison.
class TestTrim : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void spacesAndTabs_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("nothing") << QString() << QString();
        QTest::newRow("only blanks") << QStringLiteral(" \t \t") << QString();
        QTest::newRow("both ends") << QStringLiteral("\t  a b\t ") << QStringLiteral("a b");
        QTest::newRow("line breaks stay") << QStringLiteral(" \nline\r\n ") << QStringLiteral("\nline\r\n");
        // A no-break space and an em space count as white space in Qt, yet both must survive.
        QTest::newRow("other white space stays") << QStringLiteral("\u00a0x\u2003") << QStringLiteral("\u00a0x\u2003");
        QTest::newRow("one character") << QStringLiteral(" x ") << QStringLiteral("x");
    }

    void spacesAndTabs() {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(trim::spacesAndTabs(text).toString(), trimmed);
    }

    void bytesLoseSpacesAndTabsOnly() {
        QCOMPARE(trim::spacesAndTabs(QByteArrayView(" \t[DONE]\r\n\t")).toByteArray(), QByteArray("[DONE]\r\n"));
        QVERIFY(trim::spacesAndTabs(QByteArrayView("\t \t")).isEmpty());
    }

    void matchingStopsAtTheFirstKeptCharacter() {
        const auto isQuote = [](QChar c) { return c == u'"'; };
        // Two quotes go from the front and one from the back; the one between a and b is shielded
        // by its neighbours.
        QCOMPARE(trim::matching(u"\"\"a\"b\"", isQuote).toString(), QStringLiteral("a\"b"));
        QCOMPARE(trim::matching(u"\"\"", isQuote).toString(), QString());
    }
};

QTEST_GUILESS_MAIN(TestTrim)
#include "TestTrim.moc"
