// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/KeyStatusLines.h"

#include <QLocale>
#include <QTest>

using namespace vantrel;
using Tone = StatusLine::Tone;
using OpenRouterStatus = ChatClient::KeyStatus;
using BedrockStatus = ChatClient::KeyStatus;
// Lets the type be used as a test data column and be fetched again. Both aliases above name this
// one type, so a single declaration serves the two tables.
Q_DECLARE_METATYPE(ChatClient::KeyStatus)
Q_DECLARE_METATYPE(StatusLine)

/// Every status row of the two key tests, and how the remaining credit is written.
class TestKeyStatusLines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The default locale belongs to the whole process and one test switches it to German.
    // Resetting it here works even when that test stops at a failed check.
    void cleanup() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The braces hold, in order, the kind, the remaining credit, the limit and the failure reason;
    // {} leaves a value unset.
    void openRouterRows_data() {
        QTest::addColumn<OpenRouterStatus>("status");
        QTest::addColumn<StatusLine>("row");
        using Kind = OpenRouterStatus::Kind;
        const QString active = QStringLiteral("checkmark.seal.fill");
        // When both amounts are known, the remaining credit is shown and the limit of 20 doesn't
        // appear.
        QTest::newRow("credit remaining")
            << OpenRouterStatus{Kind::valid, 12.5, 20.0, {}}
            << StatusLine{active, "Key is active \u2014 $12.50 credit remaining.", Tone::working};
        // 0.004 rounds to $0.00 at two decimals and is still shown, so a tiny amount isn't treated
        // as an unknown one.
        QTest::newRow("credit without limit")
            << OpenRouterStatus{Kind::valid, 0.004, {}, {}}
            << StatusLine{active, "Key is active \u2014 $0.00 credit remaining.", Tone::working};
        // A limit without a remaining amount gives no figure to show, but it does rule out the
        // pay-as-you-go text of the next row.
        QTest::newRow("limit only") << OpenRouterStatus{Kind::valid, {}, 20.0, {}}
                                    << StatusLine{active, "Key is active.", Tone::working};
        QTest::newRow("neither") << OpenRouterStatus{Kind::valid, {}, {}, {}}
                                 << StatusLine{active, "Key is active \u2014 pay-as-you-go (no preset limit).",
                                               Tone::working};
        const QString failed = QStringLiteral("exclamationmark.triangle.fill");
        for (const char* reason : {"Key rejected \u2014 expired, revoked, or invalid.", "Out of credits.",
                                   "Rate limited \u2014 try again shortly.", "OpenRouter returned HTTP 500.",
                                   "No response from OpenRouter.", "Network error: Connection refused"}) {
            // The reason is placed between a fixed opening and a fixed ending. It's decoded as
            // UTF-8 because some reasons contain a dash outside ASCII.
            QTest::newRow(reason) << OpenRouterStatus{Kind::invalid, {}, {}, QString::fromUtf8(reason)}
                                  << StatusLine{failed,
                                                "Key check failed \u2014 " + QString::fromUtf8(reason) +
                                                    " AI enhancement will not work.",
                                                Tone::failure};
        }
        QTest::newRow("missing") << OpenRouterStatus{Kind::missing, {}, {}, {}}
                                 << StatusLine{"key.slash", "No API key saved.", Tone::missing};
    }
    void openRouterRows() {
        QFETCH(OpenRouterStatus, status);
        QFETCH(StatusLine, row);
        // Needed for the first row: cleanup() hasn't run yet at that point, so the machine's own
        // locale would still decide how amounts are written.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(KeyStatusLines::openRouter(status), row);
    }

    // Valid Bedrock rows carry no amounts, so the text depends on the kind and, for a failure, on
    // the reason.
    void bedrockRows_data() {
        QTest::addColumn<BedrockStatus>("status");
        QTest::addColumn<StatusLine>("row");
        using Kind = BedrockStatus::Kind;
        QTest::newRow("valid") << BedrockStatus{Kind::valid, {}, {}, {}}
                               << StatusLine{"checkmark.seal", "Key is active \u2014 endpoint reachable.",
                                             Tone::working};
        // Unlike the OpenRouter rows, the reason is the whole text, with nothing added before or
        // after it. The icon is also the variant without ".fill".
        for (const char* reason :
             {"Key rejected \u2014 check the value in Settings.", "Rate limited \u2014 try again shortly.",
              "Endpoint returned HTTP 500.", "No response from Bedrock endpoint."})
            QTest::newRow(reason) << BedrockStatus{Kind::invalid, {}, {}, QString::fromUtf8(reason)}
                                  << StatusLine{"exclamationmark.triangle", QString::fromUtf8(reason), Tone::failure};
        QTest::newRow("missing") << BedrockStatus{Kind::missing, {}, {}, {}}
                                 << StatusLine{"key.slash", "No Bedrock key saved.", Tone::missing};
    }
    void bedrockRows() {
        QFETCH(BedrockStatus, status);
        QFETCH(StatusLine, row);
        QCOMPARE(KeyStatusLines::bedrock(status), row);
    }

    void creditFollowsTheLocaleAndHasAFallback() {
        // In German, 1234.5 is written with a point between thousands, a decimal comma and two
        // decimals, giving 1.234,50 with the currency sign after it. Only the start and the
        // presence of the sign are checked, so the kind of space between them doesn't matter.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString german = *KeyStatusLines::dollarsInCurrentLocale(1234.5);
        QVERIFY2(german.startsWith(QStringLiteral("1.234,50")), qPrintable(german));
        QVERIFY(german.contains(QLatin1Char('$')));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The same function under US English puts the sign first and rounds 1234.567 up to
        // 1,234.57.
        QCOMPARE(*KeyStatusLines::dollarsInCurrentLocale(1234.567), QStringLiteral("$1,234.57"));

        const OpenRouterStatus status{OpenRouterStatus::Kind::valid, 12.5, {}, {}};
        // Stands in for a formatter that can't write the amount. The row must then fall back to a
        // dollar sign and the plain number, so 12.5 appears as $12.5, not $12.50.
        const auto noFormat = [](double) { return std::optional<QString>(); };
        QCOMPARE(KeyStatusLines::openRouter(status, noFormat).text,
                 QStringLiteral("Key is active \u2014 $12.5 credit remaining."));
    }
};

// A core application is enough, since the rows are compared as plain values and no window is
// shown.
QTEST_GUILESS_MAIN(TestKeyStatusLines)
#include "TestKeyStatusLines.moc"
