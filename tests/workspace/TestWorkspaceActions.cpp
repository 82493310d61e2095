// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/Settings.h"
#include "records/HistorySnapshotTarget.h"
#include "session/SessionStore.h"
#include "store/DictationHistoryStore.h"
#include "store/HistoryStoreChecks.h"
#include "store/SessionRecoveryFile.h"
#include "support/DebugMessages.h"
#include "support/HistoryKeyFixture.h"
#include "support/SessionEndings.h"
#include "support/ShownNotices.h"
#include "workspace/NoteNotices.h"
#include "workspace/SessionRecovery.h"
#include "workspace/WorkspaceActions.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace vantrel;

namespace {

// Runs WorkspaceActions against a real SessionStore and watches what its actions start, ask, copy,
// save and report. Fixture replaces the outside workflows with lambdas that record each call and
// mostly answer at once, and this class stands in for the history and keeps each item handed to
// it, even when it reports that nothing was written. RecoveryFixture uses the real history store
// and recovery file, for the tests about when a note has truly reached the disk. There the order
// matters: change the note, act, let the history settle, then look at notices and files.
class RecordingHistory final : public HistorySnapshotTarget {
public:
    QList<DictationHistoryItem> saved;
    bool writes = true; ///< false: a full disk or a missing key, so nothing handed over reaches the disk
    DictationHistoryItem upsert(const DictationHistoryItem& item) override {
        saved.append(item);
        return item;
    }
    bool isWritten() const override { return writes; }
};

// The id doubles as the title, as these tests tell presets apart by key and tags.
PromptPreset preset(const QString& id, QStringList tags) {
    PromptPreset result;
    result.id = id;
    result.title = id;
    result.tags = std::move(tags);
    return result;
}

/// A session, its actions and the workflows they start, recorded; the recording steps finish at once.
struct Fixture {
    // Declared first, since the settings file lies in it: the folder outlives the settings and the
    // session that use it.
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("s.conf"))};
    SessionStore session{settings};
    RecordingHistory history;
    test::ShownNotices notices{session};
    QStringList steps; ///< the workflows started, in order
    QStringList copied;
    QString lastQuestion;
    // Together with lastQuestion this holds the latest confirmation only; an empty question means
    // that nothing was asked.
    bool lastWasDestructive = false;
    bool confirmAnswer = true;
    QList<QUrl> opened;
    bool mailClientPresent = true;
    bool mailAnswersLater = false;
    // Holds the mail command's callback while mailAnswersLater is set, so a test can answer after
    // something else has happened.
    std::function<void(bool)> mailAnswer;
    std::optional<QString> downloadQuestion;
    WorkspaceActions::Commands commands;
    // Declared last and so destroyed first, while the session, notices and commands it was built
    // from still exist.
    std::unique_ptr<WorkspaceActions> actions;

    Fixture() {
        session.setHistoryTarget(&history);
        commands.stopRecording = [this](WorkspaceActions::Done done) {
            steps.append(QStringLiteral("stop recording"));
            // The flag is cleared before done() runs, so what continues from there finds the
            // session no longer recording.
            session.setIsRecording(false);
            done();
        };
        commands.stopCommandMic = [this](WorkspaceActions::Done done) {
            steps.append(QStringLiteral("stop command mic"));
            session.setIsCommandRecording(false);
            done();
        };
        commands.startEnhance = [this] { steps.append(QStringLiteral("enhance")); };
        // The step is recorded but its callback is not called, so these tests see the preparation
        // begin and never finish.
        commands.prepareLocalLLM = [this](WorkspaceActions::Done) { steps.append(QStringLiteral("prepare LLM")); };
        commands.unloadLocalLLM = [this] { steps.append(QStringLiteral("unload LLM")); };
        commands.localLLMDownloadQuestion = [this] { return downloadQuestion; };
        // Declining means that proceed is simply not called; there is no callback for a refusal.
        commands.confirm = [this](const Confirmation& confirmation, std::function<void()> proceed) {
            lastQuestion = confirmation.question;
            lastWasDestructive = confirmation.destructive;
            if (confirmAnswer)
                proceed();
        };
        commands.openMail = [this](const QUrl& url, std::function<void(bool)> done) {
            opened.append(url);
            if (mailAnswersLater)
                mailAnswer = std::move(done);
            else
                done(mailClientPresent);
        };
        commands.copyText = [this](const QString& text) { copied.append(text); };
    }

    /// The actions over the commands as the test set them.
    WorkspaceActions& act() {
        // Built on the first call, so a test can still replace a command before it. Answers such
        // as confirmAnswer or mailClientPresent are read when a lambda runs and may change at any
        // time.
        if (!actions)
            actions = std::make_unique<WorkspaceActions>(session, commands, notices);
        return *actions;
    }
};

/// A session whose Save goes to the sealed history, and its recovery copy beside it, on the real files.
struct RecoveryFixture {
    // The key fixture supplies the paths and the crypto for the members below, so it has to be
    // built before them and destroyed after them.
    test::HistoryKeyFixture key;
    Settings settings{key.path(QStringLiteral("s.conf"))};
    DictationHistoryStore history{key.crypto(), settings};
    SessionStore session{settings};
    SessionRecoveryFile file{key.crypto()};
    SessionRecovery recovery{session, file, history, SessionRecovery::Timing{50}};
    test::ShownNotices notices{session};
    std::unique_ptr<WorkspaceActions> actions;

    RecoveryFixture() {
        history.load();
        session.setHistoryTarget(&history);
        WorkspaceActions::Commands commands;
        // Only the recovery is set. The other commands stay empty, so tests on this fixture keep
        // to saving and editing.
        commands.recovery = &recovery;
        actions = std::make_unique<WorkspaceActions>(session, std::move(commands), notices, &history);
        // The spy has to exist before start(), or an early opened signal would be missed and the
        // wait would run into its timeout.
        QSignalSpy opened(&file, &SessionRecoveryFile::opened);
        recovery.start();
        // qFail records the failure but does not leave the constructor; setup goes on to the
        // settle below.
        if (!opened.wait(30000))
            QTest::qFail("the recovery copy was never read", __FILE__, __LINE__);
        test::settle(history);
    }

    QString copyPath() const { return key.path(SessionRecoveryFile::fileName); }
    /// Whether the copy is on disk once every write and removal asked for so far has reached it.
    bool copyOnDisk() {
        // Two stages are needed: a pending write is first given time to start, with the event loop
        // running, and then the file finishes what it has begun. Checking for the file earlier
        // could see the state before the last change.
        if (!QTest::qWaitFor([&] { return !recovery.isWritePending(); }, 30000))
            QTest::qFail("a recovery write never started", __FILE__, __LINE__);
        file.finishWriting();
        return QFile::exists(copyPath());
    }
};

} // namespace

class TestWorkspaceActions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // An empty sink swallows the log's printed lines, so they do not mix with the test output.
        // The tests read the session's debug messages instead.
        log::setPrintSinkForTesting([](const QString&) {});
    }

    void copyAndMailUseTheTrimmedFocusedNote() {
        Fixture f;
        // The blank lines around the note must not be copied. What remains is 19 characters, a
        // newline and 13 more: the 33 that both log messages name.
        f.session.setTranscriptText(QStringLiteral("\n\nPatient seen today.\nPlan: review.\n\n"));
        f.act().copyCurrentVersion();
        QCOMPARE(f.copied, QStringList{QStringLiteral("Patient seen today.\nPlan: review.")});
        QVERIFY(test::debugMessages(f.session).contains("Copied current version to clipboard (33 chars)"));
        QCOMPARE(f.notices.text, WorkspaceActions::copiedMessage());

        f.act().sendByMail();
        QCOMPARE(f.opened.size(), 1);
        const QUrlQuery query(f.opened.first());
        // The subject is the first line of the trimmed note, not the empty line the raw text
        // begins with.
        QCOMPARE(query.queryItemValue("subject", QUrl::FullyDecoded), QStringLiteral("Patient seen today."));
        QCOMPARE(query.queryItemValue("body", QUrl::FullyDecoded),
                 QStringLiteral("Patient seen today.\nPlan: review."));
        QVERIFY(test::debugMessages(f.session).contains("Opened mail client with current version (33 chars)"));
        // The actions already exist, but the mail lambda reads this flag on each call, so the
        // second attempt fails.
        f.mailClientPresent = false;
        // Emptied so that the copy checked below can only come from the notice's button.
        f.copied.clear();
        f.act().sendByMail();
        QVERIFY(test::debugMessages(f.session).contains("Send failed: no mail program took the mailto: link"));
        // The clinician is told in the window, not only in the log, and offered the way that works.
        QCOMPARE(f.notices.text, WorkspaceActions::noMailClientMessage());
        // The failure stays until another notice replaces it, so the offered Copy does not vanish
        // before it is used.
        QCOMPARE(f.notices.lasts, NoteNotices::Lasts::untilReplaced);
        QCOMPARE(f.notices.stepLabel, QStringLiteral("Copy"));
        // Pressing the step copies the same trimmed note as the toolbar's Copy and replaces the
        // failure with the usual confirmation.
        f.notices.pressStep();
        QCOMPARE(f.copied, QStringList{QStringLiteral("Patient seen today.\nPlan: review.")});
        QCOMPARE(f.notices.text, WorkspaceActions::copiedMessage());
    }

    void aMailAnswerAfterTheSessionEndedRaisesNoNotice_data() {
        QTest::addColumn<QString>("ending");
        // One row for each way a session can end, taken from the shared list, so an ending added
        // there is tested here too.
        for (const QString& ending : test::sessionEndings())
            QTest::newRow(qPrintable(ending)) << ending;
    }
    void aMailAnswerAfterTheSessionEndedRaisesNoNotice() {
        QFETCH(QString, ending);
        Fixture f;
        f.session.setTranscriptText(QStringLiteral("First patient, seen today."));
        f.mailAnswersLater = true;
        f.act().sendByMail();
        // The mail request is now open: its callback is held and has not been answered.
        QVERIFY(f.mailAnswer);
        // The lambda supplies the ending that goes through the actions' own Clear. confirmAnswer
        // is true by default, so its question is accepted.
        QVERIFY(test::endSession(f.session, ending, [&f] { f.act().clearSession(); }));
        QVERIFY(!f.notices.text);
        // Counting the raised notices also catches one that appears and is gone again before the
        // text is checked.
        const int raised = f.notices.raised;
        // The late failure still goes to the log, but the note it was about is no longer in the
        // session.
        f.mailAnswer(false);
        QVERIFY(test::debugMessages(f.session).contains("Send failed: no mail program took the mailto: link"));
        // Its Copy would copy the next patient's note.
        QCOMPARE(f.notices.raised, raised);
        QVERIFY(!f.notices.text);
    }

    void clearAsksFirstOnlyWhenTextWouldBeLost_data() {
        QTest::addColumn<bool>("savedAsShown");
        QTest::addColumn<bool>("historyWrites");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("cleared");
        // Declining leaves the text in place; the next row differs only in the answer.
        QTest::newRow("unsaved, kept") << false << true << false << true << false;
        QTest::newRow("unsaved, cleared") << false << true << true << true << true;
        // What is in the history as shown loses nothing: Clear goes ahead without a question.
        QTest::newRow("in the history as shown") << true << true << false << false << true;
        // Handed to a history that could not write it: as unsaved as before the Save.
        QTest::newRow("saved, never written") << true << false << false << true << false;
    }
    void clearAsksFirstOnlyWhenTextWouldBeLost() {
        QFETCH(bool, savedAsShown);
        QFETCH(bool, historyWrites);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, cleared);
        Fixture f;
        // Set before the Save below, as it decides whether the history counts the item as written.
        f.history.writes = historyWrites;
        f.session.setTranscriptText(QStringLiteral("Dictation"));
        if (savedAsShown)
            f.act().saveToHistory();
        // In the row "in the history as shown" the answer is no and the note is still cleared,
        // which shows that Clear never consulted it.
        f.confirmAnswer = answer;
        f.act().clearSession();
        QCOMPARE(!f.lastQuestion.isEmpty(), asked);
        // A question about losing text has to be marked as destructive.
        if (asked)
            QVERIFY(f.lastWasDestructive);
        QCOMPARE(f.session.transcriptText().isEmpty(), cleared);
    }

    void saveToHistoryReportsWhatItDid() {
        Fixture f;
        // With an empty session a Save hands nothing over and leaves only a log line; no notice
        // claims that something was saved.
        f.act().saveToHistory();
        QVERIFY(test::debugMessages(f.session).contains("Save aborted: nothing to snapshot"));
        QVERIFY(!f.notices.text);
        f.session.setTranscriptText(QStringLiteral("Something to keep"));
        f.act().saveToHistory();
        QCOMPARE(f.history.saved.size(), 1);
        QCOMPARE(f.notices.text, WorkspaceActions::savedMessage());
    }

    // A Save the history could not write leaves its "Not saved" line up while saves keep failing, and the first
    // save that reaches the disk afterwards takes it away, whichever way it comes.
    void theNotSavedLineGoesWithTheFirstSaveThatSucceeds_data() {
        QTest::addColumn<QString>("save");
        QTest::newRow("the banner's Retry") << "retry";
        QTest::newRow("a later change saved by itself") << "later change";
        QTest::newRow("Save again") << "save";
    }
    void theNotSavedLineGoesWithTheFirstSaveThatSucceeds() {
        QFETCH(QString, save);
        RecoveryFixture f;
        // An earlier note is in the history's file: a lost key cannot be replaced by a new one.
        f.session.setTranscript(QStringLiteral("Earlier patient."), 0);
        QVERIFY(f.session.persistToHistory());
        test::settle(f.history);
        // The key is kept aside so that the test can put the very same one back; the notes sealed
        // so far depend on it.
        const std::optional<QString> historyKey = f.key.keychain().get(f.key.account());
        QVERIFY(historyKey);
        // From here on the history's saves fail until the key returns.
        f.key.keychain().remove(f.key.account());

        f.session.setTranscript(QStringLiteral("Chest pain since Tuesday."), 0);
        f.actions->saveToHistory();
        test::settle(f.history);
        QVERIFY(f.notices.text);
        QVERIFY2(f.notices.text->startsWith(QStringLiteral("Not saved: ")), qPrintable(*f.notices.text));
        // Kept word for word, to show that the second refused save leaves the same line standing.
        const QString notSaved = *f.notices.text;
        f.session.setTranscript(QStringLiteral("Chest pain since Tuesday. BP 140/90."), 0);
        f.actions->keepEditedVersions(); // still refused: the line stays
        test::settle(f.history);
        QCOMPARE(f.notices.text, notSaved);

        // The fault is removed first, so each of the three ways below is the first save that can
        // succeed.
        f.key.keychain().set(f.key.account(), *historyKey);
        if (save == u"retry") {
            // Retry writes again what the history already holds; the session hands over no new
            // snapshot.
            f.history.save();
        } else if (save == u"later change") {
            // The text changes once more, so that the automatic save has something new to hand
            // over.
            f.session.setTranscript(QStringLiteral("Chest pain since Tuesday. BP 140/90. ECG normal."), 0);
            f.actions->keepEditedVersions();
        } else {
            f.actions->saveToHistory();
        }
        test::settle(f.history);
        // No failure remains once the write has settled, and the line gives way to the usual
        // confirmation.
        QVERIFY(!f.history.saveFailure());
        QCOMPARE(f.notices.text, WorkspaceActions::savedMessage());
    }

    // The recovery copy stands for what the history does not hold yet: a Save takes it away only once the history
    // has the note as it is now on disk.
    void aSaveRemovesTheRecoveryCopyOnlyOnceTheHistoryHoldsTheNote_data() {
        QTest::addColumn<QString>("save");
        QTest::addColumn<bool>("kept");
        // The kept column says whether the copy is still there after the first Save: it goes only
        // when the history holds the latest text on disk.
        QTest::newRow("saved") << "saved" << false;
        QTest::newRow("the history could not write it") << "refused" << true;
        QTest::newRow("changed after the save") << "changed after" << true;
    }
    void aSaveRemovesTheRecoveryCopyOnlyOnceTheHistoryHoldsTheNote() {
        QFETCH(QString, save);
        QFETCH(bool, kept);
        RecoveryFixture f;
        // An earlier patient's note is in the history's file: a lost key cannot be replaced by a new one.
        f.session.setTranscript(QStringLiteral("Earlier patient."), 0);
        QVERIFY(f.session.persistToHistory());
        test::settle(f.history);
        // A new session starts, so the copy checked below belongs to the second note and not to
        // the earlier, saved one.
        QVERIFY(f.session.resetSession());
        f.session.setTranscript(QStringLiteral("Chest pain since Tuesday."), 0);
        // The copy has to exist before the Save, or its absence afterwards would prove nothing.
        QVERIFY(f.copyOnDisk());
        const std::optional<QString> historyKey = f.key.keychain().get(f.key.account());
        QVERIFY(historyKey);
        if (save == u"refused") // the keyring lost the key: the history cannot seal what Save hands it
            f.key.keychain().remove(f.key.account());

        f.actions->saveToHistory();
        // The edit comes after the Save but before the history settles, so what reaches the disk
        // is already older than the note on screen.
        if (save == u"changed after")
            f.session.setTranscript(QStringLiteral("Chest pain since Tuesday. BP 140/90."), 0);
        test::settle(f.history);
        // Only the lost key makes the write fail. In the "changed after" row the save succeeds and
        // the copy must stay all the same.
        QCOMPARE(f.history.saveFailure().has_value(), save == u"refused");
        QCOMPARE(f.copyOnDisk(), kept);
        if (!kept)
            return;

        // Once the history holds the note as it stands, the copy goes: after the banner's Retry, or the next Save.
        if (save == u"refused") {
            // With the key back, saving the history again is enough, because it still holds the
            // note it could not write.
            f.key.keychain().set(f.key.account(), *historyKey);
            f.history.save();
        } else {
            // The edited text was not part of the first snapshot, so a new Save has to hand it
            // over.
            f.actions->saveToHistory();
        }
        test::settle(f.history);
        QVERIFY(!f.history.saveFailure());
        QVERIFY(!f.copyOnDisk());
        // The copy may go only because the newest history item now equals the text in the session.
        QCOMPARE(test::items(f.history).value(0).transcriptText, f.session.transcriptText());
    }

    void localEnhanceAsksBeforeItsDownload() {
        Fixture f;
        // A question here stands for a model that is not on disk yet; nullopt means that there is
        // nothing to download.
        f.downloadQuestion = QStringLiteral("Download it now?");
        // Kept to show that declining leaves the chosen provider as it was.
        const EnhanceProviderID before = f.session.selectedEnhanceProviderId();

        f.confirmAnswer = false;
        f.act().setLocalLLMEnabled(true);
        QCOMPARE(f.lastQuestion, *f.downloadQuestion);
        QVERIFY(!f.steps.contains(QStringLiteral("prepare LLM")));
        QCOMPARE(f.session.selectedEnhanceProviderId(), before);

        f.confirmAnswer = true;
        f.act().setLocalLLMEnabled(true);
        // The whole list is compared: only the accepted attempt started a preparation, and nothing
        // else ran.
        QCOMPARE(f.steps, QStringList{QStringLiteral("prepare LLM")});
        // The provider switches as soon as the preparation starts; its callback never runs in this
        // fixture.
        QCOMPARE(f.session.selectedEnhanceProviderId(), EnhanceProviderID::localModel);

        f.act().setLocalLLMEnabled(false);
        // Switching the local model off selects the Bedrock provider and also unloads the model.
        QCOMPARE(f.session.selectedEnhanceProviderId(), EnhanceProviderID::bedrock);
        QCOMPARE(f.steps.last(), QStringLiteral("unload LLM"));
        // With the model on disk nothing is asked.
        f.downloadQuestion.reset();
        // Cleared because the field still holds the earlier question and would hide whether a new
        // one was asked.
        f.lastQuestion.clear();
        f.act().setLocalLLMEnabled(true);
        QCOMPARE(f.lastQuestion, QString());
        // Two preparations in all: one after the accepted question and one without any question.
        QCOMPARE(f.steps.count(QStringLiteral("prepare LLM")), 2);
        QCOMPARE(f.session.selectedEnhanceProviderId(), EnhanceProviderID::localModel);
    }

    void appearingNamesTheEnhanceStatusAsItIs_data() {
        QTest::addColumn<bool>("enhanceWired");
        QTest::addColumn<QString>("statusBefore");
        QTest::addColumn<QString>("statusAfter");
        QTest::newRow("not wired") << false << QStringLiteral("Idle") << QStringLiteral("Enhance action not connected");
        QTest::newRow("wired, idle") << true << QStringLiteral("Idle") << QStringLiteral("Idle");
        // Appearing must not reset the status to idle, or a run already under way would look
        // finished.
        QTest::newRow("wired, a run in progress") << true << QStringLiteral("Enhancing automatically\u2026")
                                                  << QStringLiteral("Enhancing automatically\u2026");
    }
    void appearingNamesTheEnhanceStatusAsItIs() {
        QFETCH(bool, enhanceWired);
        QFETCH(QString, statusBefore);
        QFETCH(QString, statusAfter);
        Fixture f;
        // This has to happen before the first act() call, which builds the actions from the
        // commands.
        if (!enhanceWired)
            f.commands.startEnhance = nullptr;
        f.session.setEnhancementStatus(statusBefore);
        f.act().appear();
        QCOMPARE(f.session.enhancementStatus(), statusAfter);
        // The audio status is set in each row, whether or not enhance is connected.
        QCOMPARE(f.session.audioPipelineStatus(), QStringLiteral("UI ready"));
    }

    void endingTheSessionStopsWhatRecordsAndSaves_data() {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("commandRecording");
        QTest::addColumn<QStringList>("stops");
        QTest::newRow("nothing records: the typed note is saved") << false << false << QStringList{};
        QTest::newRow("recording") << true << false << QStringList{QStringLiteral("stop recording")};
        // Both are running here: the command mic is stopped first and the recording second, and
        // the list comparison checks that order.
        QTest::newRow("command dictation first")
            << true << true << QStringList{QStringLiteral("stop command mic"), QStringLiteral("stop recording")};
    }
    void endingTheSessionStopsWhatRecordsAndSaves() {
        QFETCH(bool, recording);
        QFETCH(bool, commandRecording);
        QFETCH(QStringList, stops);
        Fixture f;
        f.session.setTranscriptText(QStringLiteral("Dictated before closing"));
        f.session.setIsRecording(recording);
        f.session.setIsCommandRecording(commandRecording);
        // Counts the continuation, which has to run exactly once however many things had to be
        // stopped before it.
        int continued = 0;
        f.act().endSessionThen([&] {
            ++continued;
            // Saved before the window goes on.
            QVERIFY(!f.history.saved.isEmpty());
        });
        // The stop commands of the fixture call done() at once, so the whole chain is over when
        // endSessionThen returns and no waiting is needed.
        QCOMPARE(continued, 1);
        QCOMPARE(f.steps, stops);
        QVERIFY(!f.session.isRecording());
        // The last item saved has to carry the full text, whether it was typed or recorded.
        QCOMPARE(f.history.saved.last().transcriptText, QStringLiteral("Dictated before closing"));
    }

    void aConfirmedRecipientRewritesTheNoteAsALetter_data() {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("enhancing");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("dictated") << QStringLiteral("Seen today.") << false << false << true;
        // White space alone counts as nothing dictated, so no letter is started.
        QTest::newRow("nothing dictated") << QStringLiteral(" \n ") << false << false << false;
        QTest::newRow("still recording") << QStringLiteral("Seen today.") << true << false << false;
        QTest::newRow("an enhance runs") << QStringLiteral("Seen today.") << false << true << false;
    }
    void aConfirmedRecipientRewritesTheNoteAsALetter() {
        QFETCH(QString, transcript);
        QFETCH(bool, recording);
        QFETCH(bool, enhancing);
        QFETCH(bool, rewritten);
        Fixture f;
        // One preset is tagged as clinical and one as correspondence, and the clinical one is
        // selected, so a switch to the letter shows in the selected key.
        f.session.setAvailablePrompts({preset(QStringLiteral("clinical-note"), {QStringLiteral("Clinical")}),
                                       preset(QStringLiteral("referral-letter"), {QStringLiteral("Correspondence")})});
        f.session.setSelectedPromptKey(QStringLiteral("clinical-note"));
        f.session.setTranscriptText(transcript);
        f.session.setIsRecording(recording);
        f.session.setIsEnhancing(enhancing);
        f.act().rewriteAsLetter();
        QCOMPARE(f.steps.contains(QStringLiteral("enhance")), rewritten);
        // The prompt and the run go together: when the rewrite is refused, the selected prompt
        // must stay as it was and not remain on the letter for the next enhance.
        QCOMPARE(f.session.selectedPromptKey(),
                 rewritten ? QStringLiteral("referral-letter") : QStringLiteral("clinical-note"));
    }
};

QTEST_GUILESS_MAIN(TestWorkspaceActions)
#include "TestWorkspaceActions.moc"
