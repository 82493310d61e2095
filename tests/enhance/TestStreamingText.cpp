// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/StreamingTextPacer.h"
#include "enhance/StreamingTextUpdate.h"
#include "support/EventCount.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace vantrel;

class TestStreamingText : public QObject {
    Q_OBJECT

    double m_now = 100.0;
    QStringList m_passed;
    std::unique_ptr<StreamingTextPacer> m_pacer;

    StreamingTextPacer::Offer makePacer(double minInterval = StreamRateLimiter::streamInterval) {
        m_pacer = std::make_unique<StreamingTextPacer>([this](const QString& text) { m_passed.append(text); },
                                                       minInterval, [this]() { return m_now; });
        return m_pacer->offer();
    }

    /// Handles what was posted to the pacer, as its thread's event loop would.
    void handlePosts() { QCoreApplication::sendPostedEvents(m_pacer.get()); }

private Q_SLOTS:
    void init() {
        m_now = 100.0;
        m_passed.clear();
    }

    void cleanup() { m_pacer.reset(); }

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
        QTest::newRow("rewritten") << QStringLiteral("The patient reports pain")
                                   << QStringLiteral("The patient denies pain") << int(K::replace)
                                   << QStringLiteral("The patient denies pain");
        QTest::newRow("shortened") << QStringLiteral("The patient reports") << QStringLiteral("The patient")
                                   << int(K::replace) << QStringLiteral("The patient");
        QTest::newRow("same text") << QStringLiteral("Same") << QStringLiteral("Same") << int(K::unchanged)
                                   << QString();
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

    void pacerTakesTheFirstAtOnceAndThenOnePerInterval() {
        const StreamingTextPacer::Offer offer = makePacer();
        const test::EventCount posts(*m_pacer, QEvent::MetaCall);
        offer(QStringLiteral("A"));
        handlePosts();
        QCOMPARE(m_passed, QStringList{QStringLiteral("A")});

        m_now += 0.05;
        offer(QStringLiteral("AB"));
        handlePosts();
        QCOMPARE(m_passed.size(), 1); // too soon: the text waits for a later piece

        m_now += 0.04;
        offer(QStringLiteral("ABC"));
        handlePosts();
        QCOMPARE(m_passed, (QStringList{QStringLiteral("A"), QStringLiteral("ABC")}));
        QCOMPARE(posts.count(), 2);
    }

    void theIntervalCountsFromTheArrival() {
        const StreamingTextPacer::Offer offer = makePacer();
        offer(QStringLiteral("A"));
        m_now += 0.05; // the post waited behind other events
        handlePosts();
        m_now += 0.04; // 0.09 s after the text was taken, 0.04 s after it arrived
        offer(QStringLiteral("AB"));
        handlePosts();
        QCOMPARE(m_passed, QStringList{QStringLiteral("A")});
        m_now += 0.04;
        offer(QStringLiteral("ABC"));
        handlePosts();
        QCOMPARE(m_passed, (QStringList{QStringLiteral("A"), QStringLiteral("ABC")}));
    }

    void aTextTakenWhileOneWaitsReplacesIt_data() {
        QTest::addColumn<double>("minInterval");
        QTest::addColumn<double>("step");
        QTest::newRow("paced, each piece due") << StreamRateLimiter::streamInterval << 0.1;
        QTest::newRow("no interval, clock standing still") << 0.0 << 0.0;
    }
    void aTextTakenWhileOneWaitsReplacesIt() {
        QFETCH(double, minInterval);
        QFETCH(double, step);
        const StreamingTextPacer::Offer offer = makePacer(minInterval);
        const test::EventCount posts(*m_pacer, QEvent::MetaCall);
        for (const QString& text : {QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("ABC")}) {
            offer(text);
            m_now += step;
        }
        handlePosts();
        QCOMPARE(m_passed, QStringList{QStringLiteral("ABC")});
        QCOMPARE(posts.count(), 1);
    }

    void aTextPassedAtOnceDropsTheOneWaiting() {
        const StreamingTextPacer::Offer offer = makePacer();
        offer(QStringLiteral("A"));
        m_pacer->passAtOnce(QStringLiteral("A, then the end"));
        QCOMPARE(m_passed, QStringList{QStringLiteral("A, then the end")});
        handlePosts();
        QCOMPARE(m_passed, QStringList{QStringLiteral("A, then the end")});
        // The interval counts from it.
        m_now += 0.05;
        offer(QStringLiteral("More"));
        handlePosts();
        QCOMPARE(m_passed.size(), 1);
    }

    void offersOnceThePacerIsGoneDoNothing() {
        const StreamingTextPacer::Offer offer = makePacer();
        offer(QStringLiteral("A"));
        m_pacer.reset(); // its waiting post goes with it
        m_now += 1;
        offer(QStringLiteral("AB"));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_passed, QStringList());
    }

    // A producer thread as fast as it goes: a few posts a second reach the pacer's thread, each the whole text so
    // far and each at least the interval after the one before.
    void aFastProducerCausesFewPostsAtMostOnePerInterval() {
        QElapsedTimer clock;
        QStringList passed;
        QList<qint64> arrivalsMs;
        StreamingTextPacer pacer(
            [&](const QString& text) {
                passed.append(text);
                arrivalsMs.append(clock.elapsed());
            },
            StreamRateLimiter::streamInterval);
        const test::EventCount posts(pacer, QEvent::MetaCall);
        const StreamingTextPacer::Offer offer = pacer.offer();
        std::atomic_bool done{false};
        qsizetype pieces = 0;
        clock.start();
        std::thread producer([&] {
            QString text;
            while (clock.elapsed() < 400) {
                text += QLatin1Char('x');
                offer(text);
                ++pieces;
            }
            done = true;
        });
        QTRY_VERIFY(done.load());
        producer.join();
        QCoreApplication::sendPostedEvents(&pacer);

        QVERIFY2(pieces > 10'000, qPrintable(QString::number(pieces)));
        QVERIFY2(posts.count() <= clock.elapsed() / 80 + 1, qPrintable(QString::number(posts.count())));
        QCOMPARE(passed.size(), posts.count());
        QVERIFY(passed.size() >= 2);
        for (qsizetype i = 1; i < passed.size(); ++i) {
            QVERIFY2(arrivalsMs[i] - arrivalsMs[i - 1] >= 78,
                     qPrintable(QStringLiteral("gap %1 ms").arg(arrivalsMs[i] - arrivalsMs[i - 1])));
            QVERIFY(passed[i].size() > passed[i - 1].size());
        }
    }
};

QTEST_GUILESS_MAIN(TestStreamingText)
#include "TestStreamingText.moc"
