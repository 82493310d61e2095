// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Async.h"
#include "core/EventQueue.h"
#include "support/TestEnvironment.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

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
