// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "enhance/CloudBoundText.h"
#include "session/SessionStore.h"
#include "support/FakeAnalysisModel.h"
#include "support/PrintedLines.h"
#include "workspace/EvidenceSearchWorkflow.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <deque>

using namespace vantrel;

namespace {

// The reply used for a successful search. It holds one summary line and two numbered papers; the
// second has no journal after its citation count, so a parser that expects all four fields would
// lose it. answerBecomesResults reads 2 papers from this text and 3 citations for the second.
const QString answer =
    QStringLiteral("Two trials.\n"
                   "[1] [Statins in older adults.](https://e.org/1) (Author A, 2021, 150 citations, J)\n"
                   "[2] [Second](https://e.org/2) (Author B, 2019, 3 citations)");

/// The research service as the workflow sees it: each search waits until the test answers it.
struct ScriptedSearch {
    // One search the workflow has started. The token is kept beside the callback, so a test can
    // see whether the workflow cancelled the search before any answer is given.
    struct Call {
        QString question;
        CancelToken token;
        std::function<void(Result<QString>)> done;
    };
    std::deque<Call> calls;

    // The returned function keeps a pointer to this object, so the object must stay where it is
    // for as long as a workflow may search. That is why init() assigns a fresh value to m_search
    // and does not replace the object itself.
    EvidenceSearchWorkflow::Search function() {
        return [this](const QString& question, const CancelToken& token, std::function<void(Result<QString>)> done) {
            calls.push_back({question, token, std::move(done)});
        };
    }
    /// Answers the oldest open search, as the real client does: a cancelled one ends as cancelled.
    void answer(Result<QString> result) {
        // The call leaves the queue before its callback runs, so `calls` holds just the unanswered
        // searches even if the callback looks at it or starts another search.
        Call call = std::move(calls.front());
        calls.pop_front();
        // Cancellation is read when the answer is given, not when the search began. A test may
        // pass a full reply to a cancelled search and the workflow still receives a cancellation.
        call.done(call.token.isCancelled() ? Result<QString>(Error::cancelled()) : std::move(result));
    }
};

// Each call makes a new id, and the session files searches under that id. Two intents with the
// same target are therefore separate searches, while running the same intent twice concerns one
// entry. A target of std::nullopt means that the dictation named no subject.
DetectedIntent literatureReview(std::optional<QString> target) {
    return {QUuid::createUuid(), QStringLiteral("literature-review"), IntentStatus::willDo,
            QStringLiteral("I'll look up the evidence"), std::move(target)};
}

} // namespace

// Drives the workflow against a real session and settings, with the sign-in check and the search
// service replaced by queues that the test empties by hand. A search goes through three waits: the
// connection check, the privacy check of the question, and the service's answer. Since each can be
// held open, a test can reset, dismiss or restart in between, then check the session's entry, its
// task and its log.
class TestEvidenceSearchWorkflow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    test::FakeAnalysisModel m_analysis;
    std::unique_ptr<CloudBoundText> m_cloudText;
    ScriptedSearch m_search;
    bool m_connected = true;
    // Callbacks collect here until answerConnectionChecks() runs, which lets a test act while the
    // check is still open.
    QList<std::function<void(bool)>> m_connectionChecks; ///< the sign-in's answers still to come
    // Declared last so that it is destroyed first: it was built with references to the session and
    // the cloud text, and its search function points into m_search.
    std::unique_ptr<EvidenceSearchWorkflow> m_workflow;

    // Returns std::nullopt when the session has no entry for the intent. That differs from a
    // failed search, which keeps an entry with its message.
    std::optional<EvidenceSearchState> state(const DetectedIntent& intent) const {
        const auto found = m_session->evidenceSearches().constFind(intent.id);
        if (found == m_session->evidenceSearches().cend())
            return std::nullopt;
        return *found;
    }

    /// Runs the workflow and lets the sign-in answer at once, and the privacy entry point on its next turn.
    void search(const DetectedIntent& intent, const std::optional<QString>& question = std::nullopt) {
        m_workflow->run(intent, question);
        answerConnectionChecks();
        // Without this turn of the event loop the question would still be waiting in the privacy
        // check, and tests that answer the search straight afterwards would find `calls` empty.
        QCoreApplication::processEvents();
    }

    void answerConnectionChecks() {
        // The list is emptied before the loop starts. A callback that asks for another connection
        // check then appends to the new list, not to the one being walked, and each callback is
        // answered once.
        for (const auto& answer : std::exchange(m_connectionChecks, {}))
            answer(m_connected);
    }

    QStringList logLines(const QString& lead) const {
        QStringList lines;
        for (const DebugEvent& event : m_session->debugEvents())
            if (event.message.startsWith(lead))
                lines.append(event.message);
        return lines;
    }

private Q_SLOTS:
    void init() {
        m_settings = std::make_unique<Settings>(m_dir.filePath(QStringLiteral("settings.ini")));
        m_session = std::make_unique<SessionStore>(*m_settings);
        m_analysis = test::FakeAnalysisModel();
        m_cloudText = std::make_unique<CloudBoundText>(*m_settings, m_analysis.model());
        m_search = ScriptedSearch();
        m_connected = true;
        m_connectionChecks.clear();
        // Built after everything it refers to. The connection check only stores its callback, so
        // m_connected is read when the test answers and not when the workflow asks.
        m_workflow = std::make_unique<EvidenceSearchWorkflow>(
            *m_session, *m_cloudText,
            EvidenceSearchWorkflow::Dependencies{
                [this](std::function<void(bool)> done) { m_connectionChecks.append(std::move(done)); },
                m_search.function()});
    }

    void searchesThatAreRefusedAtOnce_data() {
        QTest::addColumn<std::optional<QString>>("target");
        QTest::addColumn<std::optional<QString>>("question");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("message");
        const std::optional<QString> none;
        const QString noQuestion = EvidenceSearchWorkflow::noQuestionMessage();
        QTest::newRow("no target, no question") << none << none << true << noQuestion;
        QTest::newRow("blank target") << std::optional<QString>(" \t\n ") << none << true << noQuestion;
        // An empty question is still a given question: the optional holds a value, so it takes the
        // place of "statins" and leaves nothing to search for. Passing `none` instead would fall
        // back to the target.
        QTest::newRow("empty question replaces the target")
            << std::optional<QString>("statins") << std::optional<QString>("") << true << noQuestion;
        // With both faults present the missing question is the one reported, which fixes the
        // precedence of the two messages.
        QTest::newRow("no question also when not connected") << none << none << false << noQuestion;
        QTest::newRow("not connected") << std::optional<QString>("statins") << none << false
                                       << EvidenceSearchWorkflow::notConnectedMessage();
    }

    void searchesThatAreRefusedAtOnce() {
        QFETCH(std::optional<QString>, target);
        QFETCH(std::optional<QString>, question);
        QFETCH(bool, connected);
        QFETCH(QString, message);
        m_connected = connected;
        const DetectedIntent intent = literatureReview(target);
        QList<EvidenceSearchState> seen;
        // Records the entry at each change of the field, because the final state alone would not
        // show a brief "searching" before the refusal. Changes that leave no entry are not
        // recorded.
        connect(m_session.get(), &SessionStore::fieldChanged, this, [&](SessionStore::Field field) {
            if (field == SessionStore::Field::evidenceSearches && state(intent))
                seen.append(*state(intent));
        });

        search(intent, question);

        // Exactly one recorded state: the failure was written once and nothing came before it.
        QCOMPARE(seen, QList<EvidenceSearchState>{EvidenceSearchState::failed(message)});
        QVERIFY(m_search.calls.empty());
        QVERIFY(m_session->evidenceTask(intent.id).isEmpty());
    }

    void answerBecomesResults() {
        const DetectedIntent intent = literatureReview(QStringLiteral("statins in the elderly"));
        // The question replaces the target and is passed on with its outer spaces. The same
        // untrimmed text is expected in the request, in the result's query and in the log line.
        search(intent, QStringLiteral("  statins over 80?  "));
        QVERIFY(state(intent) == EvidenceSearchState::searching());
        QTRY_COMPARE(m_search.calls.size(), size_t(1));
        QCOMPARE(m_search.calls.front().question, QStringLiteral("  statins over 80?  "));
        QVERIFY(m_session->evidenceTask(intent.id).isRunning());

        // The callback runs inside this call, so the results can be checked below without waiting.
        m_search.answer(answer);

        const std::optional<EvidenceSearchState> current = state(intent);
        QVERIFY(current);
        QCOMPARE(current->kind, EvidenceSearchState::Kind::results);
        const EvidenceSearchResult& result = current->result;
        QCOMPARE(result.query, QStringLiteral("  statins over 80?  "));
        QCOMPARE(result.rawText, answer);
        QCOMPARE(result.papers.size(), 2);
        QCOMPARE(result.papers.at(1).citationCount, 3);
        QCOMPARE(logLines(QStringLiteral("Consensus: ")),
                 QStringList{QStringLiteral("Consensus: 2 papers for \"  statins over 80?  \"")});
        // A finished search must give up its task, or the session would go on treating it as
        // something to stop.
        QVERIFY(m_session->evidenceTask(intent.id).isEmpty());
    }

    void failedSearchShowsItsMessage_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the error's own sentence") << "Consensus search limit reached."
                                                  << "Consensus search limit reached.";
        // An error with an empty message gets a general sentence, so the user never sees a blank
        // failure.
        QTest::newRow("an error without one") << ""
                                              << "Evidence search failed.";
    }

    void failedSearchShowsItsMessage() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        test::PrintedLines printed;
        const DetectedIntent intent = literatureReview(QStringLiteral("statins"));
        search(intent);
        m_search.answer(Error::failure(message, QStringLiteral("HTTP 500")));

        QVERIFY(state(intent) == EvidenceSearchState::failed(shown));
        // The technical detail, here HTTP 500, belongs at the end of the session's log line. The
        // state shown to the user carries only the message, and the printed lines must not contain
        // the question.
        QCOMPARE(logLines(QStringLiteral("Evidence search failed: ")).size(), 1);
        QVERIFY(logLines(QStringLiteral("Evidence search failed: ")).first().endsWith(QStringLiteral("(HTTP 500)")));
        for (const QString& line : printed.lines())
            QVERIFY2(!line.contains(QStringLiteral("statins")), qPrintable(line));
    }

    void resetAndRestoreCancelEverySearch_data() {
        QTest::addColumn<bool>("restore");
        QTest::newRow("reset") << false;
        QTest::newRow("restore") << true;
    }

    // Both ways of leaving the current patient are covered, because each goes through its own
    // session method and must stop the open searches.
    void resetAndRestoreCancelEverySearch() {
        QFETCH(bool, restore);
        const DetectedIntent first = literatureReview(QStringLiteral("statins"));
        const DetectedIntent second = literatureReview(QStringLiteral("aspirin"));
        search(first);
        search(second);
        QTRY_COMPARE(m_search.calls.size(), size_t(2));

        if (restore) {
            DictationHistoryItem item;
            item.id = QUuid::createUuid();
            item.transcriptText = QStringLiteral("Another patient");
            QVERIFY(m_session->restoreHistoryItem(item));
        } else {
            QVERIFY(m_session->resetSession());
        }
        // The tokens are checked before the answers are given, since answer() removes calls from
        // the front and would shift these indexes.
        QVERIFY(m_search.calls.at(0).token.isCancelled());
        QVERIFY(m_search.calls.at(1).token.isCancelled());

        // The late answers of the old patient's searches land nowhere.
        m_search.answer(answer);
        m_search.answer(answer);
        QVERIFY(m_session->evidenceSearches().isEmpty());
        // One line for each of the two searches, so neither ending was lost or logged twice.
        QCOMPARE(logLines(QStringLiteral("Evidence search stopped by user")).size(), 2);
    }

    void dismissCancelsOnlyThatSearch() {
        const DetectedIntent dismissed = literatureReview(QStringLiteral("statins"));
        const DetectedIntent kept = literatureReview(QStringLiteral("aspirin"));
        search(dismissed);
        search(kept);

        m_workflow->dismiss(dismissed.id);

        QVERIFY(m_session->dismissedIntentIds().contains(dismissed.id));
        QVERIFY(!state(dismissed));
        QVERIFY(m_search.calls.at(0).token.isCancelled());
        QVERIFY(!m_search.calls.at(1).token.isCancelled());
        // Answers go to the oldest call first: this one reaches the dismissed search, the next one
        // the search that was kept.
        m_search.answer(answer);
        m_search.answer(answer);
        QVERIFY(!state(dismissed));
        QCOMPARE(state(kept)->kind, EvidenceSearchState::Kind::results);
    }

    void newSearchOfTheSameRequestReplacesTheRunningOne() {
        const DetectedIntent intent = literatureReview(QStringLiteral("statins"));
        search(intent);
        search(intent, QStringLiteral("statins over 80"));
        QVERIFY(m_search.calls.at(0).token.isCancelled());

        // This answers the replaced search, which ends as cancelled. Its ending must leave the
        // entry alone, because the entry now belongs to the second search under the same id.
        m_search.answer(answer);
        QVERIFY(state(intent) == EvidenceSearchState::searching());
        // A reply that lists no papers still counts as a result and not as a failure.
        m_search.answer(QStringLiteral("Nothing found."));
        QCOMPARE(state(intent)->kind, EvidenceSearchState::Kind::results);
        QCOMPARE(state(intent)->result.query, QStringLiteral("statins over 80"));
    }

    void resetWhileTheSignInAnswersSendsNothing() {
        const DetectedIntent intent = literatureReview(QStringLiteral("statins"));
        // Calls run() directly because search() would answer the connection check at once, and the
        // reset has to fall between the question and that answer.
        m_workflow->run(intent);
        QVERIFY(m_session->resetSession());
        answerConnectionChecks();
        QVERIFY(m_search.calls.empty());
        QVERIFY(!state(intent));
    }

    void cancelledSearchLeavesNoEntry() {
        const DetectedIntent intent = literatureReview(QStringLiteral("statins"));
        search(intent);
        // Here the service itself reports the cancellation, while the workflow's token is
        // untouched. The entry disappears and does not turn into a failure.
        m_search.answer(Error::cancelled());
        QVERIFY(!state(intent));
        QCOMPARE(logLines(QStringLiteral("Evidence search stopped by user")).size(), 1);
    }

    void redactionChecksTheQuestion_data() {
        QTest::addColumn<bool>("modelAvailable");
        QTest::addColumn<QString>("question");
        // The value "not sent" is a marker for the test body, which then compares only the start
        // of the message. Other non-empty values are compared in full.
        QTest::addColumn<QString>("failure"); // empty: sent unchanged
        QTest::newRow("no identifiers") << true << "statins in adults over 80"
                                        << "";
        QTest::newRow("a name the on-device check finds")
            << true << "statins for Anna Quellan" << EvidenceSearchWorkflow::holdsIdentifiersMessage();
        // The scripted model reports nothing for this question, so the refusal can only come from
        // the pattern check.
        QTest::newRow("a phone number the patterns find")
            << true << "statins, call 0412 345 678" << EvidenceSearchWorkflow::holdsIdentifiersMessage();
        QTest::newRow("check cannot run") << false << "statins in adults over 80"
                                          << "not sent";
    }

    void redactionChecksTheQuestion() {
        QFETCH(bool, modelAvailable);
        QFETCH(QString, question);
        QFETCH(QString, failure);
        m_settings->setValue(SettingsKeys::redactPII, true);
        m_analysis.setAvailable(modelAvailable);
        // The scripted model reports a person only when the chunk contains the name from the
        // second row. The other questions get an empty list of findings.
        m_analysis.setAnswer([](const QString& chunk, int) -> GenerationResult {
            QList<test::ModelSpan> found;
            if (chunk.contains(QStringLiteral("Anna Quellan")))
                found.append({rawValue(SpanCategory::personName), QStringLiteral("Anna Quellan"), {}});
            return test::analysisJson(found);
        });
        const DetectedIntent intent = literatureReview(question);
        search(intent);
        // The check of the question finishes later, so wait for either outcome: a search was made,
        // or the state has left "searching". Waiting for only one would time out in the rows that
        // end the other way.
        QTRY_VERIFY(!m_search.calls.empty() || state(intent) != EvidenceSearchState::searching());

        if (failure.isEmpty()) {
            QCOMPARE(m_search.calls.size(), size_t(1));
            // A question that passes goes out word for word. One with an identifier is refused as
            // a whole and is not sent with placeholders.
            QCOMPARE(m_search.calls.front().question, question);
            return;
        }
        QVERIFY(m_search.calls.empty());
        QCOMPARE(state(intent)->kind, EvidenceSearchState::Kind::failed);
        if (failure == QLatin1String("not sent"))
            QVERIFY(state(intent)->message.startsWith(QStringLiteral("The question was not sent to Consensus")));
        else
            QCOMPARE(state(intent)->message, failure);
    }
};

// Supplies an application object without a GUI, so the tests have an event loop but need no
// display.
QTEST_GUILESS_MAIN(TestEvidenceSearchWorkflow)
#include "TestEvidenceSearchWorkflow.moc"
