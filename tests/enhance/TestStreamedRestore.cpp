// SPDX-License-Identifier: GPL-3.0-or-later
// Partials of a streamed reply restored on a worker: one at a time, in order, the newest kept, none after the
// end of the stream.
#include "enhance/StreamedRestore.h"
#include "support/HeldPool.h"

#include <QTest>

using namespace vantrel;

namespace {

/// What was sent for "Jane Citizen, seen today.": the name as [PERSON_1].
std::shared_ptr<const CloudBoundText::Prepared> sentWithName() {
    TranscriptPreprocessor::PreprocessingResult prePass;
    prePass.entityMap.registerSpan(SpanCategory::personName, QStringLiteral("Jane Citizen"));
    prePass.correctedTranscript = QStringLiteral("Jane Citizen, seen today.");
    prePass.redactedTranscript = prePass.entityMap.redact(prePass.correctedTranscript);
    return std::make_shared<const CloudBoundText::Prepared>(
        CloudBoundText::Prepared{prePass.redactedTranscript, prePass, std::nullopt});
}

} // namespace

class TestStreamedRestore : public QObject {
    Q_OBJECT

    QObject m_context;

private Q_SLOTS:
    // While every thread of the pool is taken nothing is shown; then the first partial, and of those that came
    // while it was restored only the newest.
    void restoresOnAWorkerOneAtATimeNewestLast() {
        QStringList shown;
        const auto streamed = StreamedRestore::make(sentWithName(), &m_context, CancelToken(),
                                                    [&shown](const QString& text) { shown.append(text); });
        test::HeldPool pool;
        streamed->offer(QStringLiteral("[PERSON_1]"));
        streamed->offer(QStringLiteral("[PERSON_1] was"));
        streamed->offer(QStringLiteral("[PERSON_1] was seen."));
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(shown.isEmpty());
        pool.release();
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(shown, (QStringList{QStringLiteral("Jane Citizen"), QStringLiteral("Jane Citizen was seen.")}));
    }

    void nothingIsShownOnceTheStreamEnded_data() {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("reply in") << false;
        QTest::newRow("cancelled") << true;
    }

    void nothingIsShownOnceTheStreamEnded() {
        QFETCH(bool, cancelled);
        QStringList shown;
        const Task task = Task::start();
        const auto streamed = StreamedRestore::make(sentWithName(), &m_context, task.token(),
                                                    [&shown](const QString& text) { shown.append(text); });
        test::HeldPool pool;
        streamed->offer(QStringLiteral("[PERSON_1]"));
        streamed->offer(QStringLiteral("[PERSON_1] was seen."));
        if (cancelled)
            task.cancel();
        else
            streamed->close();
        streamed->offer(QStringLiteral("[PERSON_1] was seen today."));
        pool.release();
        QThreadPool::globalInstance()->waitForDone();
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(shown, QStringList());
    }

    void withNothingRedactedAPartialIsShownAsItIs() {
        QStringList shown;
        const auto sent = std::make_shared<const CloudBoundText::Prepared>(
            CloudBoundText::Prepared{QStringLiteral("Seen today."), std::nullopt, std::nullopt});
        const auto streamed = StreamedRestore::make(sent, &m_context, CancelToken(),
                                                    [&shown](const QString& text) { shown.append(text); });
        streamed->offer(QStringLiteral("[PERSON_1] seen"));
        QCOMPARE(shown, QStringList{QStringLiteral("[PERSON_1] seen")});
    }
};

QTEST_GUILESS_MAIN(TestStreamedRestore)
#include "TestStreamedRestore.moc"
