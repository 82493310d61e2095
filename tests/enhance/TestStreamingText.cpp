// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/StreamingTextPacer.h"
#include "enhance/StreamingTextUpdate.h"

#include <QTest>

using namespace vantrel;

// Covers the two steps between a streamed reply and the screen: StreamingTextUpdate works out how
// the shown text must change, and StreamingTextPacer limits how often a new text is passed on. The
// pacer reads its time from m_now, so tests move the clock by hand, while its timer runs in real
// time.
class TestStreamingText : public QObject {
    Q_OBJECT

    double m_now = 100.0;
    // What the pacer passed on, in order. An empty optional stands for the end of the stream.
    QList<std::optional<QString>> m_passed;

    // Both callbacks refer to this object's fields, so changing m_now takes effect on a pacer that
    // already exists. The clock counts in seconds: 0.08 is the pacer's 80 ms.
    StreamingTextPacer makePacer() {
        return StreamingTextPacer([this](const std::optional<QString>& text) { m_passed.append(text); },
                                  [this]() { return m_now; });
    }

private Q_SLOTS:
    // Qt Test calls init() before each test function and each data row, so no test sees the texts
    // or the clock of another.
    void init() {
        m_now = 100.0;
        m_passed.clear();
    }

    void update_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        using K = StreamingTextUpdate::Kind;
        QTest::newRow("grows by a tail") << QStringLiteral("The patient") << QStringLiteral("The patient reports")
                                         << int(K::append) << QStringLiteral(" reports");
        QTest::newRow("first text is all tail")
            << QString() << QStringLiteral("The") << int(K::append) << QStringLiteral("The");
        // The two texts share "The patient ", but a replacement carries the whole new text and not
        // just the part that differs.
        QTest::newRow("rewritten") << QStringLiteral("The patient reports pain")
                                   << QStringLiteral("The patient denies pain") << int(K::replace)
                                   << QStringLiteral("The patient denies pain");
        QTest::newRow("shortened") << QStringLiteral("The patient reports") << QStringLiteral("The patient")
                                   << int(K::replace) << QStringLiteral("The patient");
        QTest::newRow("same text") << QStringLiteral("Same") << QStringLiteral("Same") << int(K::unchanged)
                                   << QString();
        // The emoji takes two UTF-16 units, and the tail has to begin after both of them.
        QTest::newRow("tail after an emoji")
            << QStringLiteral("Pain \U0001F600") << QStringLiteral("Pain \U0001F600 now") << int(K::append)
            << QStringLiteral(" now");
    }
    void update() {
        QFETCH(QString, shown);
        QFETCH(QString, next);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const StreamingTextUpdate update = StreamingTextUpdate::between(shown, next);
        QCOMPARE(int(update.kind), kind);
        QCOMPARE(update.text, text);
    }

    // "A" passes at 100.00. At 100.02 the interval is still running, so "AB" is held and then
    // overwritten by "ABC". At 100.09 it is over, and the held text passes without a further
    // offer.
    void pacerPassesTheFirstAtOnceAndHoldsTheNewestUntilDue() {
        StreamingTextPacer pacer = makePacer();
        pacer.offer(QStringLiteral("A"));
        QCOMPARE(m_passed, (QList<std::optional<QString>>{QStringLiteral("A")}));

        m_now += 0.02;
        pacer.offer(QStringLiteral("AB"));
        pacer.offer(QStringLiteral("ABC"));
        QCOMPARE(m_passed.size(), 1);
        QVERIFY(pacer.isHolding());

        // The timer fires (after 80 ms), but the limiter's clock says the interval is not over: the text waits.
        QTest::qWait(100);
        QCOMPARE(m_passed.size(), 1);
        m_now += 0.07;
        // No new offer is made, so the pacer must have set its timer again after firing too early.
        // Otherwise this wait would run out.
        QTRY_COMPARE(m_passed.size(), 2);
        QCOMPARE(m_passed.last(), QStringLiteral("ABC"));
        QVERIFY(!pacer.isHolding());
    }

    void endOfStreamPassesAtOnceAndDropsTheHeldText() {
        StreamingTextPacer pacer = makePacer();
        pacer.offer(QStringLiteral("A"));
        m_now += 0.01;
        pacer.offer(QStringLiteral("AB"));
        // The end is not subject to the interval: it passes at 100.01, and the held "AB" must not
        // follow it.
        pacer.offer(std::nullopt);
        QCOMPARE(m_passed, (QList<std::optional<QString>>{QStringLiteral("A"), std::nullopt}));
        m_now += 1;
        QTest::qWait(100); // past the pacer's 80 ms, had it kept the held text
        QCOMPARE(m_passed.size(), 2);
    }

    // At 0.09 s the interval is over, so the text passes inside offer() itself. No events are
    // processed before the comparison.
    void passesAgainAtOnceOnceTheIntervalIsOver() {
        StreamingTextPacer pacer = makePacer();
        pacer.offer(QStringLiteral("A"));
        m_now += 0.09;
        pacer.offer(QStringLiteral("AB"));
        QCOMPARE(m_passed.size(), 2);
        QVERIFY(!pacer.isHolding());
    }
};

QTEST_GUILESS_MAIN(TestStreamingText)
#include "TestStreamingText.moc"
