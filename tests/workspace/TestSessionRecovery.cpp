// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "session/SessionStore.h"
#include "store/DictationHistoryStore.h"
#include "store/FileBytes.h"
#include "store/HistoryStoreChecks.h"
#include "store/SecretCache.h"
#include "store/SessionRecoveryFile.h"
#include "support/HistoryKeyFixture.h"
#include "support/SmallDisk.h"
#include "workspace/SessionRecovery.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace vantrel;

Q_DECLARE_METATYPE(std::optional<double>)

namespace {

/// Short enough for a test, long enough that changes made one after another go into one write.
constexpr int writeWithinMs = 100;

using Change = std::function<void(SessionStore&)>;

/**
 * One run of the application over the folder and key the test keeps: its session filing into its history,
 * the recovery copy and what keeps it. Destroyed without finish(), it ends as a killed process does: what was
 * written stays, a write still waiting for its time is lost. `beforeStart` changes the session before the copy
 * is read.
 */
struct Run {
    Run(const test::HistoryKeyFixture& key, Settings& settings, const Change& beforeStart = {})
        : history(key.crypto(), settings), session(settings), file(key.crypto()),
          recovery(session, file, history, SessionRecovery::Timing{writeWithinMs}) {
        history.load();
        session.setHistoryTarget(&history);
        if (beforeStart)
            beforeStart(session);
        QSignalSpy opened(&file, &SessionRecoveryFile::opened);
        recovery.start();
        if (!opened.wait(30000))
            QTest::qFail("the recovery copy was never read", __FILE__, __LINE__);
        test::settle(history);
    }

    /// Waits until the change made last is on disk: true when that write succeeded.
    bool written() {
        if (!QTest::qWaitFor([&] { return !recovery.isWritePending(); }, 30000))
            return false;
        file.finishWriting();
        QCoreApplication::processEvents(); // delivers what the writer reported
        return !writes.isEmpty() && writes.last().first().value<std::optional<QString>>() == std::nullopt;
    }

    /// Waits until the change made last was handed to the file, and everything it queued has run.
    bool settledWithoutWriting() {
        if (!QTest::qWaitFor([&] { return !recovery.isWritePending(); }, 30000))
            return false;
        file.finishWriting();
        QCoreApplication::processEvents();
        return writes.isEmpty();
    }

    /// Whether the session's debug log has a line that starts with `start`.
    bool logged(const QString& start) const {
        const QList<DebugEvent>& events = session.debugEvents();
        return std::any_of(events.cbegin(), events.cend(),
                           [&](const DebugEvent& event) { return event.message.startsWith(start); });
    }

    DictationHistoryStore history;
    SessionStore session;
    SessionRecoveryFile file;
    SessionRecovery recovery;
    QSignalSpy writes{&file, &SessionRecoveryFile::written}; ///< every write and removal, with its failure
};

Snippet pastedSnippet(const QString& body) {
    Snippet snippet;
    snippet.id = QUuid::createUuid();
    snippet.body = body;
    snippet.createdAt = snippet.updatedAt = QDateTime::currentDateTimeUtc();
    snippet.cleanup = SnippetCleanup{body + QStringLiteral(" (raw)"), body};
    return snippet;
}

TranscriptVersion version(const QString& title, const QString& body) {
    return {QUuid::createUuid(), title, body, QStringLiteral("model"), QDateTime::currentDateTimeUtc(), {}};
}

} // namespace

/**
 * The recovery copy of the open session without a window, over the real sealed files: each kind of change is
 * back after a process ends without closing, and nothing else is written; the ways a session ends cleanly remove
 * the copy; the copy found at the start is offered, kept or discarded, or filed in the history when the session
 * is busy; a copy whose key cannot be had waits for it untouched; a damaged or foreign copy is set aside without
 * touching the history or another copy set aside, and one that cannot be set aside is never written over.
 */
class TestSessionRecovery : public QObject {
    Q_OBJECT

    std::unique_ptr<test::HistoryKeyFixture> m_key;
    std::unique_ptr<Settings> m_settings;

    std::unique_ptr<Run> run(const Change& beforeStart = {}) {
        return std::make_unique<Run>(*m_key, *m_settings, beforeStart);
    }
    /// A first run that leaves the copy of "Left open." behind, as a killed process does.
    void leaveACopy() {
        auto before = run();
        before->session.setTranscript(QStringLiteral("Left open."), 0);
        QVERIFY(before->written());
    }
    QString copyPath() const { return m_key->path(SessionRecoveryFile::fileName); }
    QString historyPath() const { return m_key->path(HistoryCrypto::historyFileName); }

private Q_SLOTS:
    void init() {
        m_key = std::make_unique<test::HistoryKeyFixture>();
        m_settings = std::make_unique<Settings>(m_key->path(QStringLiteral("settings.conf")));
    }
    void cleanup() {
        m_settings.reset();
        m_key.reset();
    }

    void eachChangeIsBackAfterTheProcessDies_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<int>("versions");
        QTest::addColumn<int>("snippets");
        QTest::newRow("typed") << Change([](SessionStore& s) { s.setTranscript(QStringLiteral("BP 140/90."), 10); })
                               << "BP 140/90." << 0 << 0;
        QTest::newRow("dictated, still partial") << Change([](SessionStore& s) {
            s.setTranscript(QStringLiteral("Chest pain"), 10);
            s.setPartialSegment(QStringLiteral("since Tuesday"));
        }) << "Chest pain since Tuesday" << 0 << 0;
        // Keystrokes gather beside the text until it is asked for: the copy holds them all the same.
        QTest::newRow("typed into, not yet in the whole text") << Change([](SessionStore& s) {
            s.setTranscript(QStringLiteral("Chest pain"), 10);
            s.insertAtCursor(QStringLiteral("since Tuesday"));
        }) << "Chest pain since Tuesday" << 0 << 0;
        QTest::newRow("typed into in two places, still partial") << Change([](SessionStore& s) {
            s.setTranscript(QStringLiteral("pain"), 0);
            s.insertAtCursor(QStringLiteral("Chest"));
            s.setTranscriptCursor(int(s.transcriptLength()));
            s.insertAtCursor(QStringLiteral("since"));
            s.setPartialSegment(QStringLiteral("Tuesday"));
        }) << "Chest pain since Tuesday" << 0 << 0;
        QTest::newRow("new version") << Change([](SessionStore& s) {
            s.setTranscript(QStringLiteral("Dictated."), 9);
            s.appendVersion(version(QStringLiteral("Enhanced"), QStringLiteral("Note.")));
        }) << "Dictated." << 1 << 0;
        QTest::newRow("deleted version") << Change([](SessionStore& s) {
            s.setTranscript(QStringLiteral("Dictated."), 9);
            s.appendVersion(version(QStringLiteral("Enhanced"), QStringLiteral("Note.")));
            s.appendVersion(version(QStringLiteral("Letter"), QStringLiteral("Dear GP.")));
            s.setVersions({s.versions().first()});
        }) << "Dictated." << 1 << 0;
        QTest::newRow("context cart only")
            << Change([](SessionStore& s) { s.setContextCart({pastedSnippet(QStringLiteral("Discharge summary"))}); })
            << "" << 0 << 1;
    }
    void eachChangeIsBackAfterTheProcessDies() {
        QFETCH(Change, change);
        QFETCH(QString, transcript);
        QFETCH(int, versions);
        QFETCH(int, snippets);
        QList<TranscriptVersion> madeVersions;
        QList<Snippet> madeCart;
        {
            auto before = run();
            QVERIFY(!before->recovery.offersRecoveredSession());
            change(before->session);
            madeVersions = before->session.versions();
            madeCart = before->session.contextCart();
            QVERIFY(before->written());
        }
        auto after = run();
        QVERIFY(after->recovery.offersRecoveredSession());
        QCOMPARE(after->session.transcriptText(), transcript);
        QCOMPARE(after->session.versions().size(), versions);
        QCOMPARE(after->session.versions(), madeVersions);
        QCOMPARE(after->session.contextCart().size(), snippets);
        QCOMPARE(after->session.contextCart(), madeCart);
        QCOMPARE(after->history.size(), 0); // the history holds only what was saved: nothing
        QVERIFY(!QFile::exists(historyPath()));
        QVERIFY(after->session.hasUnsavedNote() || snippets > 0);
    }

    void nothingIsWrittenWithoutAChange() {
        auto idle = run();
        QVERIFY(!idle->recovery.isWritePending());
        // What the copy does not hold changes nothing on disk.
        idle->session.setAudioPipelineStatus(QStringLiteral("UI ready"));
        idle->session.pushWaveformSample(0.5);
        idle->session.setSelectedPromptKey(QStringLiteral("clinical-note"));
        QVERIFY(!idle->recovery.isWritePending());

        // Many changes at once go into one write, and after it nothing more is waiting.
        for (int i = 0; i < 50; ++i)
            idle->session.insertAtCursor(QStringLiteral("word"));
        QVERIFY(idle->written());
        QCOMPARE(idle->writes.count(), 1);
        QVERIFY(!idle->recovery.isWritePending());
        QVERIFY(!QFile::exists(m_key->path(QStringLiteral("openSession.enc.unreadable"))));
        QVERIFY(!test::readBytes(copyPath()).contains("word")); // sealed
    }

    // The write is made on the writer's thread from the text the session shares with it, while typing goes on
    // elsewhere in the note: the copy holds the note as it was when its write was taken, whole.
    void aCopyHoldsTheNoteAsItWasWhenItsWriteWasTaken() {
        QStringList lines;
        for (int i = 0; i < 5000; ++i)
            lines.append(QStringLiteral("Line %1: chest pain on exertion, relieved by rest.").arg(i));
        QString taken = lines.join(u'\n');
        QString typedOn;
        {
            auto open = run();
            open->session.setTranscript(taken, 0);
            QVERIFY(open->written());
            QVERIFY(open->session.editTranscript({100, 0, 5}, QStringLiteral("AAAAA"), 105));
            taken.insert(100, QStringLiteral("AAAAA"));
            QVERIFY(QTest::qWaitFor([&] { return !open->recovery.isWritePending(); }, 30000));
            // Handed to the writer's thread; no event is handled from here on, so no later write starts.
            typedOn = taken;
            const int end = int(typedOn.size());
            QVERIFY(open->session.editTranscript({end - 40, 0, 5}, QStringLiteral("BBBBB"), end - 35));
            typedOn.insert(end - 40, QStringLiteral("BBBBB"));
            QVERIFY(open->session.editTranscript({2000, 30, 1}, QStringLiteral("C"), 2001));
            typedOn.replace(2000, 30, QStringLiteral("C"));
            QVERIFY(open->session.editTranscript({90, 20, 0}, QString(), 90));
            typedOn.remove(90, 20);
            open->file.finishWriting();
            QCOMPARE(open->session.transcriptText(), typedOn);
        }
        auto after = run();
        QCOMPARE(after->session.transcriptText(), taken);
    }

    void aCleanEndRemovesTheCopy_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("Clear") << "clear";
        QTest::newRow("restoring a saved session") << "restore";
        QTest::newRow("Save") << "save";
        QTest::newRow("quit") << "quit";
    }
    void aCleanEndRemovesTheCopy() {
        QFETCH(QString, end);
        {
            auto open = run();
            DictationHistoryItem saved;
            if (end == u"restore") {
                open->session.setTranscript(QStringLiteral("An earlier patient."), 0);
                saved = *open->session.persistToHistory();
                QVERIFY(open->session.resetSession());
                test::settle(open->history);
            }
            open->session.setTranscript(QStringLiteral("Typed, not saved."), 0);
            QVERIFY(open->written());
            QVERIFY(QFile::exists(copyPath()));
            if (end == u"clear") {
                QVERIFY(open->session.resetSession());
            } else if (end == u"restore") {
                QVERIFY(open->session.restoreHistoryItem(saved));
            } else if (end == u"save") {
                QVERIFY(open->session.persistToHistory());
                open->recovery.removeAfterSave();
            } else {
                open->session.saveUnsavedNote(); // as the window does when it closes
                open->history.finishSaving();
                open->recovery.finish();
            }
            QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(copyPath()); }, 30000));
            QVERIFY(!QFile::exists(copyPath() + QStringLiteral(".bak")));
            // Nothing of the ending writes the copy again.
            QVERIFY(!open->recovery.isWritePending());
        }
        auto next = run();
        QVERIFY(!next->recovery.offersRecoveredSession());
        QCOMPARE(next->session.transcriptText(), QString());
    }

    void aSaveKeepsTheCopyOfWhatChangedAfterIt() {
        auto open = run();
        open->session.setTranscript(QStringLiteral("Saved part."), 0);
        QVERIFY(open->session.persistToHistory());
        open->recovery.removeAfterSave();
        open->session.setTranscript(QStringLiteral("Saved part. Typed while saving."), 0);
        test::settle(open->history);
        QVERIFY(open->written());
        QVERIFY(QFile::exists(copyPath()));
        open.reset();
        QCOMPARE(run()->session.transcriptText(), QStringLiteral("Saved part. Typed while saving."));
    }

    void aQuitThatCouldNotSaveKeepsTheCopy() {
        {
            auto open = run();
            open->session.setTranscript(QStringLiteral("Saved first."), 0);
            open->session.persistToHistory();
            test::settle(open->history);
            open->session.setTranscript(QStringLiteral("Saved first. Then more."), 0);
            QVERIFY(open->written());
            // The keyring loses the key: the history cannot write what the window hands it at the end.
            const std::optional<QString> key = m_key->keychain().get(m_key->account());
            m_key->keychain().remove(m_key->account());
            open->session.setTranscript(QStringLiteral("Saved first. Then more. Last words."), 0);
            open->session.saveUnsavedNote();
            open->history.finishSaving();
            QTRY_VERIFY(open->history.saveFailure());
            m_key->keychain().set(m_key->account(), *key);
            open->recovery.finish();
        }
        auto next = run();
        QVERIFY(next->recovery.offersRecoveredSession());
        QCOMPARE(next->session.transcriptText(), QStringLiteral("Saved first. Then more. Last words."));
        QCOMPARE(test::items(next->history).value(0).transcriptText, QStringLiteral("Saved first."));
    }

    void theRecoveredSessionIsKeptOrDiscarded_data() {
        QTest::addColumn<bool>("keep");
        QTest::newRow("keep") << true;
        QTest::newRow("discard") << false;
    }
    void theRecoveredSessionIsKeptOrDiscarded() {
        QFETCH(bool, keep);
        QUuid savedId;
        {
            auto open = run();
            // Saved once, then edited: the copy names the history item, which keeping replaces.
            open->session.setTranscript(QStringLiteral("First words."), 0);
            savedId = open->session.persistToHistory()->id;
            open->session.setTranscript(QStringLiteral("First words. Edited after."), 0);
            test::settle(open->history);
            QVERIFY(open->written());
        }
        auto after = run();
        QVERIFY(after->recovery.offersRecoveredSession());
        QSignalSpy offer(&after->recovery, &SessionRecovery::offerChanged);
        if (keep)
            after->recovery.keepRecovered();
        else
            after->recovery.discardRecovered();
        QCOMPARE(offer.count(), 1);
        QVERIFY(!after->recovery.offersRecoveredSession());
        test::settle(after->history);
        QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(copyPath()); }, 30000));
        QCOMPARE(after->history.size(), 1);
        QCOMPARE(after->history.header(0).id, savedId);
        QCOMPARE(test::items(after->history).first().transcriptText,
                 keep ? QStringLiteral("First words. Edited after.") : QStringLiteral("First words."));
        QCOMPARE(after->session.transcriptText(), keep ? QStringLiteral("First words. Edited after.") : QString());
    }

    // Put back as it was left: on the version chosen and with the documents suggested, those dismissed kept away.
    void aRecoveredSessionReopensAsItWasLeft() {
        const TranscriptVersion letter = version(QStringLiteral("Letter"), QStringLiteral("Dear Dr Smith,"));
        const QList<DetectedIntent> intents{
            {QUuid::createUuid(), QStringLiteral("referral"), IntentStatus::willDo, QStringLiteral("refer"), {}},
            {QUuid::createUuid(), QStringLiteral("other"), IntentStatus::willDo, QStringLiteral("bloods"),
             QStringLiteral("lab")}};
        {
            auto open = run();
            open->session.setTranscript(QStringLiteral("Refer to cardiology. Bloods."), 0);
            open->session.setVersions({version(QStringLiteral("Clinical note"), QStringLiteral("Note.")), letter});
            open->session.setSelectedVersionId(letter.id);
            open->session.setDetectedIntents(intents);
            open->session.setDismissedIntentIds({intents.last().id});
            QVERIFY(open->written());
        }
        auto after = run();
        QVERIFY(after->recovery.offersRecoveredSession());
        QCOMPARE(after->session.selectedVersionId(), std::optional<QUuid>(letter.id));
        QCOMPARE(after->session.detectedIntents(), intents);
        QCOMPARE(after->session.dismissedIntentIds(), QSet<QUuid>{intents.last().id});
    }

    void aRecoveredRecordingShowsItsLength_data() {
        QTest::addColumn<Change>("whileOpen");
        QTest::addColumn<Change>("afterFirstCopy"); // may be empty
        QTest::addColumn<std::optional<double>>("fromSeconds");
        QTest::addColumn<std::optional<double>>("toSeconds");
        const Change dictated = [](SessionStore& s) {
            s.setTranscript(QStringLiteral("Chest pain since Tuesday."), 0);
        };
        // Cut off by the crash 75 s in: the copy keeps what had been recorded by its last write.
        QTest::newRow("recording cut off") << Change([dictated](SessionStore& s) {
            s.setRecordingStartedAt(QDateTime::currentDateTimeUtc().addSecs(-75));
            dictated(s);
        }) << Change() << std::optional(75.0)
                                           << std::optional(80.0);
        // The length comes as the recording stops, after its last words.
        QTest::newRow("recording stopped")
            << dictated << Change([](SessionStore& s) { s.setRecordingDurationSeconds(42.5); }) << std::optional(42.5)
            << std::optional(42.5);
        // Typed, or kept by a copy without a length: it opens without one.
        QTest::newRow("no recording") << dictated << Change() << std::optional<double>() << std::optional<double>();
    }
    void aRecoveredRecordingShowsItsLength() {
        QFETCH(Change, whileOpen);
        QFETCH(Change, afterFirstCopy);
        QFETCH(std::optional<double>, fromSeconds);
        QFETCH(std::optional<double>, toSeconds);
        {
            auto open = run();
            whileOpen(open->session);
            QVERIFY(open->written());
            if (afterFirstCopy) {
                afterFirstCopy(open->session);
                QVERIFY(open->written());
            }
        }
        auto after = run();
        QVERIFY(after->recovery.offersRecoveredSession());
        QCOMPARE(after->session.transcriptText(), QStringLiteral("Chest pain since Tuesday."));
        const std::optional<double>& length = after->session.recordingDurationSeconds();
        QCOMPARE(length.has_value(), fromSeconds.has_value());
        if (length)
            QVERIFY2(*length >= *fromSeconds && *length <= *toSeconds, qPrintable(QString::number(*length)));
    }

    // Saved by another path than Keep (Save, the Stop of a recording made over it, which file the session the same
    // way): the offer goes, and a Discard pressed late clears nothing.
    void aRecoveredSessionSavedAnotherWayIsOfferedNoLonger() {
        leaveACopy();
        auto after = run();
        QVERIFY(after->recovery.offersRecoveredSession());
        after->session.setTranscript(QStringLiteral("Left open. Dictated over it."), 0);
        QVERIFY(after->session.persistToHistory());
        QTRY_VERIFY_WITH_TIMEOUT(!after->recovery.offersRecoveredSession(), 30000);
        after->recovery.discardRecovered();
        QCOMPARE(after->session.transcriptText(), QStringLiteral("Left open. Dictated over it."));
        test::settle(after->history);
        QCOMPARE(test::items(after->history).value(0).transcriptText, QStringLiteral("Left open. Dictated over it."));
    }

    void aCopyFoundWhileTheSessionIsBusyGoesToTheHistory_data() {
        QTest::addColumn<Change>("busy");
        QTest::newRow("a new note begun")
            << Change([](SessionStore& s) { s.setTranscript(QStringLiteral("New note."), 9); });
        QTest::newRow("a recording running") << Change([](SessionStore& s) { s.setIsRecording(true); });
    }
    void aCopyFoundWhileTheSessionIsBusyGoesToTheHistory() {
        QFETCH(Change, busy);
        leaveACopy();
        {
            auto busyRun = run(busy);
            QVERIFY(!busyRun->recovery.offersRecoveredSession());
            QVERIFY(busyRun->session.transcriptText() != QStringLiteral("Left open."));
            QVERIFY(
                busyRun->logged(QStringLiteral("Saved the session left open when Vantrel last stopped to History")));
            test::settle(busyRun->history);
            QCOMPARE(busyRun->history.size(), 1);
            // What is dictated now replaces the copy; the one found stays in the history.
            busyRun->session.setTranscript(QStringLiteral("Dictated now."), 0);
            QVERIFY(busyRun->written());
        }
        auto after = run();
        QCOMPARE(after->session.transcriptText(), QStringLiteral("Dictated now."));
        QCOMPARE(after->history.size(), 1);
        QCOMPARE(test::items(after->history).first().transcriptText, QStringLiteral("Left open."));
    }

    void aCopyWaitingForItsKeyIsKeptAndComesBackWithIt_data() {
        QTest::addColumn<QString>("keyring");
        QTest::newRow("not a key") << "not a key";
    }
    void aCopyWaitingForItsKeyIsKeptAndComesBackWithIt() {
        QFETCH(QString, keyring);
        leaveACopy();
        const QByteArray copy = test::readBytes(copyPath());
        const std::optional<QString> key = m_key->keychain().get(m_key->account());
        QVERIFY(key);
        if (keyring == u"missing")
            m_key->keychain().remove(m_key->account());
        else
            m_key->keychain().set(m_key->account(), QStringLiteral("not a key!"));
        {
            auto waiting = run();
            QVERIFY(!waiting->recovery.offersRecoveredSession());
            QCOMPARE(test::readBytes(copyPath()), copy);
            QVERIFY(!QFile::exists(copyPath() + QStringLiteral(".unreadable")));
            QVERIFY(
                waiting->logged(QStringLiteral("The session left open when Vantrel last stopped is kept as it is")));
            // Typed meanwhile: held, never written over the copy that waits.
            waiting->session.setTranscript(QStringLiteral("Typed meanwhile."), 0);
            QVERIFY(waiting->settledWithoutWriting());
            QCOMPARE(test::readBytes(copyPath()), copy);
            // The key is back: the next change reads the copy, files it in the history, then writes its own.
            m_key->keychain().set(m_key->account(), *key);
            waiting->session.setTranscript(QStringLiteral("Typed meanwhile. And more."), 0);
            QTRY_COMPARE_WITH_TIMEOUT(waiting->history.size(), 1, 30000);
            QCOMPARE(test::items(waiting->history).first().transcriptText, QStringLiteral("Left open."));
            QVERIFY(waiting->written());
            test::settle(waiting->history);
        }
        auto after = run();
        QCOMPARE(after->session.transcriptText(), QStringLiteral("Typed meanwhile. And more."));
        QCOMPARE(after->history.size(), 1);
        QCOMPARE(test::items(after->history).first().transcriptText, QStringLiteral("Left open."));
    }

    // A copy sealed under a key that the working keyring does not hold is set aside, byte for byte, so it never
    // keeps a new key from being made: the copy and the history are saved again in the same run.
    void aCopyWhoseKeyIsNotInTheKeyringIsSetAsideAndSavingGoesOn() {
        leaveACopy();
        const QByteArray copy = test::readBytes(copyPath());
        m_key->keychain().remove(m_key->account());
        auto open = run();
        QVERIFY(!open->recovery.offersRecoveredSession());
        QCOMPARE(test::readBytes(copyPath() + QStringLiteral(".unreadable")), copy);
        open->session.setTranscript(QStringLiteral("Typed on this computer."), 0);
        QVERIFY(open->written());
        QCOMPARE(open->recovery.protectionOff(), std::nullopt);
        QVERIFY(open->session.persistToHistory());
        test::settle(open->history);
        QCOMPARE(open->history.saveFailure(), std::nullopt);
        QVERIFY(!open->session.hasUnsavedNote());
        open.reset(); // killed
        QCOMPARE(run()->session.transcriptText(), QStringLiteral("Typed on this computer."));
    }

    // A keyring whose unlock prompt was cancelled or not answered is asked again only at the clinician's Try
    // Again: the writes of the note meanwhile hold it without asking, and Try Again brings the copy found back.
    void aKeyringThatDidNotAnswerIsAskedAgainOnlyAtTryAgain() {
        leaveACopy();
        const QByteArray copy = test::readBytes(copyPath());
        SecretCache& cache = SecretCache::instance();
        const QString service = m_key->keychain().service();
        cache.storeDeclined(service, m_key->account(),
                            SecretCache::Declined::unanswered); // as the start's read left it
        auto waiting = run();
        QVERIFY(waiting->recovery.waitsForKeyring());
        QVERIFY(waiting->recovery.protectionOff().has_value());
        waiting->session.setTranscript(QStringLiteral("Typed meanwhile."), 0);
        QVERIFY(waiting->settledWithoutWriting());
        waiting->session.setTranscript(QStringLiteral("Typed meanwhile. And more."), 0);
        QVERIFY(waiting->settledWithoutWriting());
        // No write forgot the answer so as to ask the keyring again.
        QCOMPARE(cache.lookup(service, m_key->account()).declined, SecretCache::Declined::unanswered);
        QCOMPARE(test::readBytes(copyPath()), copy);

        waiting->recovery.tryAgain();
        QTRY_COMPARE_WITH_TIMEOUT(waiting->recovery.protectionOff(), std::nullopt, 30000);
        QVERIFY(!waiting->recovery.waitsForKeyring());
        QCOMPARE(test::items(waiting->history).first().transcriptText, QStringLiteral("Left open."));
        QVERIFY(waiting->written());
        test::settle(waiting->history);
        waiting.reset(); // killed
        auto after = run();
        QCOMPARE(after->session.transcriptText(), QStringLiteral("Typed meanwhile. And more."));
        QCOMPARE(test::items(after->history).first().transcriptText, QStringLiteral("Left open."));
    }

    // The saving notice's Try Again, once the keyring hands the key over, brings crash protection back at once: the
    // copy is written without waiting for the next change, and the notice goes.
    void theHistorysTryAgainWritesTheCopyAtOnce() {
        {
            auto earlier = run();
            earlier->session.setTranscript(QStringLiteral("Saved earlier."), 0);
            QVERIFY(earlier->session.persistToHistory());
            test::settle(earlier->history);
            QVERIFY(earlier->session.resetSession());
            earlier->recovery.finish();
        }
        SecretCache::instance().storeDeclined(m_key->keychain().service(), m_key->account(),
                                              SecretCache::Declined::unanswered); // as the start's read left it
        auto waiting = run();
        QTRY_VERIFY_WITH_TIMEOUT(waiting->history.isWaitingForKey(), 30000);
        waiting->session.setTranscript(QStringLiteral("Typed while the keyring waits."), 0);
        QTRY_VERIFY_WITH_TIMEOUT(waiting->recovery.protectionOff().has_value(), 30000);
        QVERIFY(waiting->recovery.waitsForKeyring());
        QSignalSpy protection(&waiting->recovery, &SessionRecovery::protectionChanged);

        waiting->history.tryAgain(); // no change of the note after it
        QTRY_COMPARE_WITH_TIMEOUT(waiting->recovery.protectionOff(), std::nullopt, 30000);
        QVERIFY(!protection.isEmpty());
        QVERIFY(waiting->written());
        test::settle(waiting->history);
        waiting.reset(); // killed
        QCOMPARE(run()->session.transcriptText(), QStringLiteral("Typed while the keyring waits."));
    }

    void anUnreadableCopyIsSetAsideAndTheHistoryUntouched_data() {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<bool>("setAsideBefore"); // an earlier start set one aside already
        QTest::newRow("damaged") << "damaged" << false;
        QTest::newRow("sealed under another key") << "foreign key" << false;
        QTest::newRow("another schema") << "foreign schema" << false;
        QTest::newRow("damaged, beside one set aside before") << "damaged" << true;
    }
    void anUnreadableCopyIsSetAsideAndTheHistoryUntouched() {
        QFETCH(QString, copy);
        QFETCH(bool, setAsideBefore);
        {
            auto open = run();
            open->session.setTranscript(QStringLiteral("Saved."), 0);
            open->session.persistToHistory();
            test::settle(open->history);
            QVERIFY(open->session.resetSession());
        }
        const QByteArray history = test::readBytes(historyPath());
        QByteArray bytes;
        if (copy == u"damaged") {
            bytes = QByteArray(64, 'x');
        } else if (copy == u"foreign key") {
            test::HistoryKeyFixture other;
            QVERIFY(other.crypto().seal({"{}"}, [&](QByteArrayView part) -> Result<void> {
                bytes.append(part);
                return {};
            }));
        } else {
            const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("schema"), QStringLiteral("other.v9")}})
                                        .toJson(QJsonDocument::Compact);
            QVERIFY(m_key->crypto().seal({json}, [&](QByteArrayView part) -> Result<void> {
                bytes.append(part);
                return {};
            }));
        }
        test::writeBytes(copyPath(), bytes);
        const QString earlier = m_key->path(QStringLiteral("openSession.enc.unreadable"));
        const QByteArray earlierBytes("set aside by an earlier start");
        if (setAsideBefore)
            test::writeBytes(earlier, earlierBytes);
        const QString aside = setAsideBefore ? earlier + QStringLiteral(".2") : earlier;

        auto next = run();
        QVERIFY(!next->recovery.offersRecoveredSession());
        QCOMPARE(next->history.size(), 1);
        QCOMPARE(test::readBytes(aside), bytes);
        QVERIFY(!QFile::exists(copyPath()));
        QCOMPARE(test::readBytes(historyPath()), history);
        // The next change writes a copy of its own beside the one set aside.
        next->session.setTranscript(QStringLiteral("New note."), 0);
        QVERIFY(next->written());
        QCOMPARE(test::readBytes(aside), bytes);
        if (setAsideBefore)
            QCOMPARE(test::readBytes(earlier), earlierBytes);
        QCOMPARE(test::readBytes(historyPath()), history);
    }

    // Whenever no copy can be kept the window is told why and what helps, never the debug log alone; the notice goes
    // once a copy is written again, and what stood in the way is never written over.
    void aCopyThatCannotBeKeptSaysWhyUntilOneIsWritten_data() {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("said");
        QTest::newRow("no key") << "no key"
                                << "The key that sealed openSession.enc is not in your keyring";
        QTest::newRow("a copy that can be neither read nor set aside") << "stuck copy"
                                                                       << "Move openSession.enc out of the folder";
        QTest::newRow("read-only folder")
            << "read-only"
            << "takes no changes, as it is mounted read-only. Mount it for writing again.";
        QTest::newRow("full disk") << "full disk"
                                   << "is full. Free some space on it.";
        QTest::newRow("unwritable folder") << "unwritable"
                                           << "cannot be written. Check that it is yours and writable.";
        QTest::newRow("another window") << "another window"
                                        << "Close the other window";
    }
    void aCopyThatCannotBeKeptSaysWhyUntilOneIsWritten() {
        QFETCH(QString, cause);
        QFETCH(QString, said);
        test::SmallDisk disk(m_key->folder()); // before everything that writes there, so it ends last
        if (cause == u"read-only" || cause == u"full disk" || cause == u"unwritable") {
            if (!disk.mount())
                QSKIP("a disk of its own needs root");
            m_settings = std::make_unique<Settings>(m_key->path(QStringLiteral("settings.conf")));
        }
        const QString stuckCopy = copyPath();
        if (cause == u"stuck copy") // a folder in the copy's place: it cannot be read, nor linked aside
            QVERIFY(QDir().mkpath(stuckCopy + QStringLiteral("/kept")));
        std::unique_ptr<Run> other;
        Settings otherSettings(m_key->path(QStringLiteral("other.conf")));
        if (cause == u"another window") {
            other = std::make_unique<Run>(*m_key, otherSettings);
            other->session.setTranscript(QStringLiteral("The other window's note."), 0);
            QVERIFY(other->written());
        }
        auto open = run();
        open->session.setTranscript(QStringLiteral("Typed."), 0);
        if (cause == u"no key" || cause == u"read-only" || cause == u"full disk" || cause == u"unwritable") {
            QVERIFY(open->written()); // protected at first
            QCOMPARE(open->recovery.protectionOff(), std::nullopt);
        }
        const std::optional<QString> key = m_key->keychain().get(m_key->account());
        if (cause == u"no key")
            m_key->keychain().remove(m_key->account());
        else if (cause == u"read-only")
            disk.setReadOnly(true);
        else if (cause == u"full disk")
            disk.fill();
        else if (cause == u"unwritable")
            test::SmallDisk::setWritable(m_key->folder(), false);
        open->session.setTranscript(QStringLiteral("Typed. And more."), 0);
        QTRY_VERIFY_WITH_TIMEOUT(open->recovery.protectionOff().has_value(), 30000);
        QVERIFY2(open->recovery.protectionOff()->contains(said), qPrintable(*open->recovery.protectionOff()));
        // History is the other window's to save: here it cannot keep the note either.
        QVERIFY2(open->recovery.crashWouldLose().startsWith(
                     cause == u"another window"
                         ? QStringLiteral("A crash or a quit now would lose this note: History cannot save it either.")
                         : QStringLiteral("A crash now would lose this note. Save to History keeps it.")),
                 qPrintable(open->recovery.crashWouldLose()));

        // The cause goes: the next change writes a copy, and the notice goes with it.
        if (cause == u"no key")
            m_key->keychain().set(m_key->account(), *key);
        else if (cause == u"read-only")
            disk.setReadOnly(false);
        else if (cause == u"full disk")
            disk.free();
        else if (cause == u"unwritable")
            test::SmallDisk::setWritable(m_key->folder(), true);
        else if (cause == u"stuck copy")
            QVERIFY(QDir(stuckCopy).removeRecursively()); // moved away by the clinician
        else
            other.reset(); // the other window ends, its copy left behind
        open->writes.clear();
        open->session.setTranscript(QStringLiteral("Typed. And more. Kept."), 0);
        QTRY_COMPARE_WITH_TIMEOUT(open->recovery.protectionOff(), std::nullopt, 30000);
        QVERIFY(open->written());
        if (cause == u"another window") { // what the other window left is kept, not written over
            QTRY_COMPARE_WITH_TIMEOUT(open->history.size(), 1, 30000);
            QCOMPARE(test::items(open->history).first().transcriptText, QStringLiteral("The other window's note."));
        }
        open.reset(); // killed
        auto after = run();
        QCOMPARE(after->session.transcriptText(), QStringLiteral("Typed. And more. Kept."));
        after.reset(); // before its disk goes
    }

    // With History and the crash copy both failing, nothing in the window calls the note safe: it says a crash or a
    // quit would lose it, names both causes and what keeps it meanwhile; killed then, what it said would be lost is
    // not what comes back. Once the cause goes and History writes the note, the window says so, and killed then, the
    // note is back from History.
    void aNoteThatNeitherHistoryNorTheCopyCanKeepIsNeverCalledSafe_data() {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("said");
        QTest::newRow("full disk") << "full disk"
                                   << "is full. Free some space on it.";
        QTest::newRow("read-only folder") << "read-only"
                                          << "mounted read-only. Mount it for writing again.";
        QTest::newRow("no key") << "no key"
                                << "is not in your keyring";
    }
    void aNoteThatNeitherHistoryNorTheCopyCanKeepIsNeverCalledSafe() {
        QFETCH(QString, cause);
        QFETCH(QString, said);
        test::SmallDisk disk(m_key->folder()); // before everything that writes there, so it ends last
        if (cause != u"no key") {
            if (!disk.mount())
                QSKIP("a disk of its own needs root");
            m_settings = std::make_unique<Settings>(m_key->path(QStringLiteral("settings.conf")));
        }
        const QString note = QStringLiteral("Typed while nothing could be saved.");
        std::optional<QString> key;
        {
            auto open = run();
            open->session.setTranscript(QStringLiteral("Before."), 0);
            QVERIFY(open->written());
            key = m_key->keychain().get(m_key->account());
            QVERIFY(key);
            if (cause == u"full disk")
                disk.fill();
            else if (cause == u"read-only")
                disk.setReadOnly(true);
            else
                m_key->keychain().remove(m_key->account());
            open->session.setTranscript(note, 0);
            QVERIFY(open->session.persistToHistory()); // Save to History
            open->recovery.removeAfterSave();
            QTRY_VERIFY_WITH_TIMEOUT(open->history.saveFailure().has_value(), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(open->recovery.protectionOff().has_value(), 30000);
            QVERIFY2(open->recovery.protectionOff()->contains(said), qPrintable(*open->recovery.protectionOff()));
            QVERIFY(open->session.hasUnsavedNote());
            const QString lose = open->recovery.crashWouldLose();
            QVERIFY2(lose.startsWith(QStringLiteral("A crash or a quit now would lose this note: History cannot save "
                                                    "it either.")),
                     qPrintable(lose));
            QVERIFY2(lose.contains(said) && lose.contains(QStringLiteral("Copy puts the note on the clipboard")),
                     qPrintable(lose));
            open.reset(); // killed
        }
        if (cause == u"read-only")
            disk.setReadOnly(false);
        else if (cause == u"no key")
            m_key->keychain().set(m_key->account(), *key);
        {
            // As promised: the note is not back, neither in History nor in the session; the copy from before is.
            auto after = run();
            QVERIFY(after->history.loadFailure() == std::nullopt);
            QCOMPARE(after->history.size(), 0);
            QCOMPARE(after->session.transcriptText(), QStringLiteral("Before."));

            // The cause goes while the note is typed again: History writes it, the window says so, and the copy is
            // written at once.
            if (cause == u"full disk")
                disk.free();
            after->session.setTranscript(note, 0);
            QVERIFY(after->session.persistToHistory());
            after->recovery.removeAfterSave();
            test::settle(after->history);
            QCOMPARE(after->history.saveFailure(), std::nullopt);
            QTRY_VERIFY(!after->session.hasUnsavedNote());
            QCOMPARE(after->recovery.crashWouldLose(),
                     QStringLiteral("A crash now would lose nothing: this note is saved in History as it stands."));
            after.reset(); // killed
        }
        auto last = run();
        QCOMPARE(test::items(last->history).value(0).transcriptText, note);
        last.reset(); // before its disk goes
    }

    // A copy that can be neither read nor moved is never written over, and is set aside as soon as it can be.
    void aCopyThatCannotBeSetAsideIsNeverWrittenOver() {
        test::SmallDisk disk(m_key->folder());
        if (!disk.mount())
            QSKIP("a disk of its own needs root");
        m_settings = std::make_unique<Settings>(m_key->path(QStringLiteral("settings.conf")));
        leaveACopy();
        const QByteArray damaged(64, 'x');
        test::writeBytes(copyPath(), damaged);
        disk.setReadOnly(true);
        auto stuck = run();
        QVERIFY(!stuck->recovery.offersRecoveredSession());
        QVERIFY(stuck->logged(QStringLiteral("No recovery copy of this session is kept")));
        stuck->session.setTranscript(QStringLiteral("New note."), 0);
        QVERIFY(stuck->settledWithoutWriting());
        QCOMPARE(test::readBytes(copyPath()), damaged);
        // The disk takes writes again: the damaged copy goes aside, whole, before a copy of its own is written.
        disk.setReadOnly(false);
        stuck->session.setTranscript(QStringLiteral("New note, later."), 0);
        QVERIFY(stuck->written());
        QCOMPARE(test::readBytes(copyPath() + QStringLiteral(".unreadable")), damaged);
        stuck.reset(); // before its disk goes
    }

    void aSecondProcessNeitherReadsNorWritesTheCopy() {
        auto first = run();
        first->session.setTranscript(QStringLiteral("First window."), 0);
        QVERIFY(first->written());
        const QByteArray copy = test::readBytes(copyPath());
        Settings otherSettings(m_key->path(QStringLiteral("other.conf")));
        SessionStore session(otherSettings);
        SessionRecoveryFile file(m_key->crypto());
        DictationHistoryStore history(m_key->crypto(), otherSettings);
        SessionRecovery recovery(session, file, history, SessionRecovery::Timing{writeWithinMs});
        QSignalSpy opened(&file, &SessionRecoveryFile::opened);
        recovery.start();
        QVERIFY(opened.wait(30000));
        QCOMPARE(opened.first().first().value<std::optional<RecoveredSession>>(), std::nullopt);
        QVERIFY(!file.isWriter());
        session.setTranscript(QStringLiteral("Second window."), 0);
        QVERIFY(QTest::qWaitFor([&] { return !recovery.isWritePending(); }, 30000));
        file.finishWriting();
        QCOMPARE(test::readBytes(copyPath()), copy);
    }
};

QTEST_GUILESS_MAIN(TestSessionRecovery)
#include "TestSessionRecovery.moc"
