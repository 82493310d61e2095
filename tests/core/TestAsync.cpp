// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Async.h"
#include "core/EventQueue.h"
#include "support/TestEnvironment.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

using namespace vantrel;

class TestAsync : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resultArrivesOnTheContextThread() {
        QObject context;
        Task task = Task::start();
        QThread* workThread = nullptr;
        QThread* doneThread = nullptr;
        std::optional<int> result;
        runInBackground<int>(
            &context, task.token(),
            [&](const CancelToken&) {
                workThread = QThread::currentThread();
                return 42;
            },
            [&](int value) {
                doneThread = QThread::currentThread();
                result = value;
                task.finish();
            });
        QTRY_COMPARE(result, std::optional<int>(42));
        QVERIFY(workThread != QThread::currentThread());
        QCOMPARE(doneThread, QThread::currentThread());
        QVERIFY(!task.isRunning());
        QVERIFY(!task.isCancelled());
    }

    void cancelledWorkNeverDeliversItsResult() {
        QObject context;
        Task task = Task::start();
        QSemaphore started;
        QSemaphore release;
        bool delivered = false;
        bool sawCancel = false;
        runInBackground<int>(
            &context, task.token(),
            [&](const CancelToken& token) {
                started.release();
                release.acquire();
                sawCancel = token.isCancelled();
                return 1;
            },
            [&](int) { delivered = true; });
        started.acquire();
        task.cancel();
        release.release();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(sawCancel);
        QVERIFY(!delivered);
        QVERIFY(task.isCancelled());
        QVERIFY(!task.isRunning());
    }

    void runToCompletionAnswersAfterACancel() {
        QObject context;
        Task task = Task::start();
        QSemaphore started;
        QSemaphore release;
        std::optional<bool> answeredCancelled;
        runToCompletion<bool>(
            &context,
            [&, token = task.token()] {
                started.release();
                release.acquire();
                return token.isCancelled();
            },
            [&](bool cancelled) { answeredCancelled = cancelled; });
        started.acquire();
        task.cancel();
        release.release();
        QTRY_COMPARE(answeredCancelled, std::optional<bool>(true));
    }

    void destroyedContextReceivesNothing() {
        auto* context = new QObject;
        bool delivered = false;
        QSemaphore release;
        runInBackground<int>(
            context, CancelToken(),
            [&](const CancelToken&) {
                release.acquire();
                return 1;
            },
            [&](int) { delivered = true; });
        delete context;
        release.release();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(!delivered);
    }

    void progressIsThrottledAndArrivesBeforeTheResult_data() {
        QTest::addColumn<QList<double>>("times"); // the throttle's clock at each report, seconds
        QTest::addColumn<QList<bool>>("finals");
        QTest::addColumn<QList<int>>("delivered"); // the reports handed on, by index
        QTest::newRow("at most one per interval")
            << QList<double>{0, 0.05, 0.1, 0.15, 0.2} << QList<bool>(5, false) << QList<int>{0, 2, 4};
        QTest::newRow("a final report always passes")
            << QList<double>{0, 0.01, 0.02} << QList<bool>{false, false, true} << QList<int>{0, 2};
        QList<bool> burst(500, false);
        burst.last() = true;
        QTest::newRow("a burst gives its first and its final")
            << QList<double>(500, 3.0) << burst << QList<int>{0, 499};
    }
    void progressIsThrottledAndArrivesBeforeTheResult() {
        QFETCH(QList<double>, times);
        QFETCH(QList<bool>, finals);
        QFETCH(QList<int>, delivered);
        QObject context;
        const Task task = Task::start();
        double now = 0; // read and written on the worker only
        QList<int> arrived;
        bool onContextThread = true;
        const ProgressRelay<int> relay(
            &context, task.token(),
            [&](const int& index) {
                onContextThread = onContextThread && QThread::currentThread() == context.thread();
                arrived.append(index);
            },
            0.1, [&now] { return now; });
        std::optional<QList<int>> arrivedBeforeResult;
        runInBackground<int>(
            &context, task.token(),
            [&, relay](const CancelToken&) {
                for (int i = 0; i < times.size(); ++i) {
                    now = times[i];
                    relay.report(i, finals[i]);
                }
                return 0;
            },
            [&](int) { arrivedBeforeResult = arrived; });
        QTRY_VERIFY(arrivedBeforeResult.has_value());
        QCOMPARE(*arrivedBeforeResult, delivered);
        QVERIFY(onContextThread);
    }

    void progressStopsAtACancel() {
        QObject context;
        const Task task = Task::start();
        QList<int> arrived;
        const ProgressRelay<int> relay(&context, task.token(), [&](const int& value) { arrived.append(value); });
        QSemaphore firstSeen, secondQueued;
        bool answered = false;
        runInBackground<int>(
            &context, task.token(),
            [&, relay](const CancelToken&) {
                relay.report(1);
                firstSeen.acquire();
                relay.report(2, true);
                secondQueued.release();
                firstSeen.acquire();
                relay.report(3, true); // after the cancel
                return 0;
            },
            [&](int) { answered = true; });
        QTRY_COMPARE(arrived, QList<int>{1});
        firstSeen.release();
        secondQueued.acquire();
        task.cancel(); // the second report is on its way already: it is dropped all the same
        firstSeen.release();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(arrived, QList<int>{1});
        QVERIFY(!answered);
    }

    void progressToADestroyedContextGoesNowhere() {
        auto* context = new QObject;
        std::atomic_int arrived = 0;
        const ProgressRelay<int> relay(context, CancelToken(), [&](const int&) { ++arrived; });
        std::atomic_bool stop = false;
        QSemaphore started;
        QThreadPool::globalInstance()->start([relay, &stop, &started] {
            relay.report(0, true);
            started.release();
            while (!stop) // final reports pass the throttle: each one is posted while the context goes
                relay.report(1, true);
        });
        started.acquire();
        QTRY_VERIFY(arrived > 0);
        delete context;
        const int before = arrived;
        QTest::qWait(20);
        stop = true;
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(arrived.load(), before);
    }

    void cancelCallbacksRunOnceOnTheirThread() {
        QObject context;
        CancelToken token;
        int calls = 0;
        QThread* callThread = nullptr;
        token.onCancel(&context, [&] {
            ++calls;
            callThread = QThread::currentThread();
        });
        std::thread canceller([&] {
            token.cancel();
            token.cancel();
        });
        canceller.join();
        QTRY_COMPARE(calls, 1);
        QCOMPARE(callThread, QThread::currentThread());
        QVERIFY(token.flag()->load());

        int late = 0;
        token.onCancel(&context, [&] { ++late; }); // registered after cancel: still called
        QTRY_COMPARE(late, 1);
        QCOMPARE(calls, 1);
    }

    // A workflow's token outlives the requests it served: what their callbacks hold must not stay with it.
    void aDestroyedContextsCallbackIsReleased() {
        CancelToken token;
        auto held = std::make_shared<int>(0);
        const std::weak_ptr<int> watched = held;
        {
            QObject request;
            token.onCancel(&request, [held] { ++*held; });
        }
        held.reset();
        QObject next;
        token.onCancel(&next, [] {});
        QVERIFY(watched.expired());
    }

    void eventQueueDeliversInOrderThenFinishes() {
        QObject context;
        EventQueue<int> queue;
        QList<int> received;
        bool finished = false;
        bool finishedAfterAll = false;
        queue.consume(
            &context, [&](int value) { received.append(value); },
            [&] {
                finished = true;
                finishedAfterAll = received.size() == 2000;
            });
        std::thread producer([queue] {
            for (int i = 0; i < 2000; ++i)
                queue.push(i);
            queue.close();
            queue.push(-1); // after close: dropped
        });
        producer.join();
        QTRY_VERIFY(finished);
        QVERIFY(finishedAfterAll);
        QList<int> expected;
        for (int i = 0; i < 2000; ++i)
            expected.append(i);
        QCOMPARE(received, expected);
    }

    void drainNowDeliversPendingEventsAtOnce() {
        QObject context;
        EventQueue<QString> queue;
        QStringList received;
        queue.consume(&context, [&](QString text) { received.append(text); });
        queue.push(QStringLiteral("tail"));
        queue.drainNow();
        QCOMPARE(received, QStringList{QStringLiteral("tail")});
        QCoreApplication::processEvents();
        QCOMPARE(received.size(), 1);

        queue.push(QStringLiteral("dropped"));
        queue.detach();
        QCoreApplication::processEvents();
        QCOMPARE(received.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "TestAsync.moc"
