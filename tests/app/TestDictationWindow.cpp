// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AccessibleControls.h"
#include "app/ApplicationSteps.h"
#include "app/DesktopWindow.h"
#include "app/RunningApplication.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "resources/AppIconLocator.h"
#include "store/DictationHistoryStore.h"
#include "store/HistoryCrypto.h"
#include "store/HistoryStoreChecks.h"
#include "store/KeychainStore.h"
#include "support/BedrockProxy.h"
#include "support/ParakeetFixtureModel.h"
#include "support/SpeechSamples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

/**
 * The real application on the test display with the virtual microphone, its controls found by accessible
 * name: Record, speech into the microphone, Stop, then the transcript in the editor and the sealed history;
 * Enhance on a loopback Bedrock proxy files the reply as a version; after Clear, the History row restores the
 * session; Quit during a second recording saves it first. Started again, a second launch only brings the
 * window forward, and a note typed and never saved reaches the history when the session is ended by SIGTERM.
 */
class TestDictationWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recordSpeechIntoTheEditorAndTheHistory();
    void aScreenReaderCanTellEveryControlApart();
};

void TestDictationWindow::recordSpeechIntoTheEditorAndTheHistory() {
    const QString display = qEnvironmentVariable("VANTREL_TEST_DISPLAY");
    QVERIFY2(!display.isEmpty(), "run through scripts/with-test-services");
    QTemporaryDir work;
    const QString enhancedNote = QStringLiteral("Assessment: chest pain since Tuesday.");
    BedrockProxy bedrock(enhancedNote);
    QVERIFY(bedrock.start());
    const QString speech = work.filePath(QStringLiteral("speech.wav"));
    QVERIFY(SpeechSamples::writeWav(speech, QStringLiteral("The patient reports chest pain since Tuesday.")));
    QVERIFY(prepareSettings(work.path(), bedrock.base()));
    const KeychainStore keychain;
    keychain.set(QStringLiteral("bedrock-api-key"), QStringLiteral("e2e-bedrock-key"));
    auto forgetKey = qScopeGuard([&] { keychain.remove(QStringLiteral("bedrock-api-key")); });
    Settings readerSettings(work.filePath(QStringLiteral("reader.conf")));
    QList<DictationHistoryItem> saved;
    QString transcript;
    QStringList printed;
    QString logged;

    {
        RunningApplication app(QStringLiteral(VANTREL_APP_PATH), display);
        QVERIFY2(app.isRunning(), qPrintable(app.process().errorString()));
        const std::optional<QString> prepared =
            app.waitForLine({QStringLiteral("[Vantrel Debug] Parakeet provider ready in "),
                             QStringLiteral("[Vantrel Debug] Parakeet provider failed")},
                            60000);
        QVERIFY2(prepared && prepared->contains(QStringLiteral(" ready in ")), qPrintable(app.output()));
        const std::optional<DesktopWindow> window = DesktopWindow::find(QStringLiteral("Vantrel"));
        QVERIFY(window);

        // Record, speak into the microphone, Stop.
        QVERIFY(pressOnceShown(QStringLiteral("Record")));
        QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] AudioCapture started")}, 20000),
                 qPrintable(app.output()));
        QVERIFY(playIntoMicrophone(speech));
        QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] First transcript at ")}, 30000),
                 qPrintable(app.output()));
        QVERIFY(pressOnceShown(QStringLiteral("Stop recording")));
        QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Parakeet stream finished")}, 30000),
                 qPrintable(app.output()));

        // The snapshot is sealed on disk and opens with the key in the keyring.
        const QString historyFile = QDir(appSupportDirectory()).filePath(QStringLiteral("dictationHistory.enc"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(historyFile), 20000);
        QTRY_VERIFY_WITH_TIMEOUT((saved = sealedHistory(readerSettings)).size() == 1, windowWaitMs);
        transcript = saved.first().transcriptText;
        QVERIFY2(!transcript.trimmed().isEmpty(), "the recording produced no transcript");
        // The editor holds that transcript.
        QCOMPARE(textOnceShown(QStringLiteral("Transcript"), transcript), transcript);

        // Enhance on the Bedrock proxy the settings name, with the key from the keyring.
        QVERIFY(pressOnceShown(QStringLiteral("Enhance")));
        QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Enhance pressed")}, 10000),
                 "Enhance was not pressed");
        QTRY_VERIFY_WITH_TIMEOUT(
            (saved = sealedHistory(readerSettings)).size() == 1 && saved.first().versions.size() == 1, windowWaitMs);
        QCOMPARE(saved.first().versions.first().body, enhancedNote);
        QCOMPARE(bedrock.authorization(), QStringLiteral("Bearer e2e-bedrock-key"));

        QVERIFY(DesktopWindow::screenshot(QStringLiteral(VANTREL_OUTPUT_DIR "/dictation-window.png")));

        // Clear, which asks nothing of a note the history holds as it stands, then bring the session back from
        // its row on the History page.
        QVERIFY(pressOnceShown(QStringLiteral("Clear")));
        QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Session reset")}, 10000),
                 "the session was not cleared");
        QVERIFY(pressOnceShown(QStringLiteral("History")));
        QVERIFY(DesktopWindow::screenshot(QStringLiteral(VANTREL_OUTPUT_DIR "/history-page.png")));
        // The page puts the keyboard on the newest row, where Enter restores it.
        QVERIFY(AccessibleControls::shows(QStringLiteral("Saved dictations")));
        QVERIFY(window->pressKeys(QStringLiteral("Return")));
        QCOMPARE(textOnceShown(QStringLiteral("Transcript"), transcript), transcript);

        // Quitting while it records stops the recording and saves what it heard before the application ends.
        QVERIFY(pressOnceShown(QStringLiteral("Record")));
        QTRY_COMPARE_WITH_TIMEOUT(app.count(QStringLiteral("[Vantrel Debug] AudioCapture started")), 2, 20000);
        QVERIFY(playIntoMicrophone(speech));
        QVERIFY(window->pressKeys(QStringLiteral("ctrl+q")));
        if (!app.process().waitForFinished(30000)) {
            // A failure's own message is cut after a thousand characters, before the lines that tell why.
            qWarning("the application printed:\n%s", qPrintable(app.output()));
            QFAIL("the application did not quit");
        }
        QCOMPARE(app.process().exitCode(), 0);
        saved = sealedHistory(readerSettings);
        QCOMPARE(saved.size(), 1);
        QVERIFY2(saved.first().transcriptText.size() > transcript.size(), "the second recording was not saved");
        printed = app.lines();
        logged = app.errorOutput();
    }

    const QString typed = QStringLiteral("Typed after the consultation, never saved by hand");
    {
        RunningApplication app(QStringLiteral(VANTREL_APP_PATH), display);
        QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Main window appeared")}, 30000),
                 qPrintable(app.output()));
        // A second launch hands over to the running application instead of opening the history again.
        QProcess second;
        second.start(QStringLiteral(VANTREL_APP_PATH), {});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Main window raised for another launch")}, 10000),
                 "the running window was not brought forward");

        // A note typed (never recorded, never saved) reaches the history when the desktop ends the session.
        const std::optional<DesktopWindow> window = DesktopWindow::find(QStringLiteral("Vantrel"));
        QVERIFY(window);
        QVERIFY(AccessibleControls::focus(QStringLiteral("Transcript")));
        QVERIFY(window->typeText(typed));
        QCOMPARE(textOnceShown(QStringLiteral("Transcript"), typed), typed);
        app.process().terminate(); // SIGTERM
        QVERIFY2(app.process().waitForFinished(30000), "the application did not end on SIGTERM");
        QCOMPARE(app.process().exitCode(), 0);
        saved = sealedHistory(readerSettings);
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved.first().transcriptText, typed);
        printed += app.lines();
        logged += app.errorOutput();
    }

    // Patient text stayed inside the application: neither the dictation nor the note reached its output or logs.
    for (const QString& text : {transcript.trimmed(), saved.last().transcriptText.trimmed(), enhancedNote, typed}) {
        QVERIFY2(!printed.join(QLatin1Char('\n')).contains(text), "patient text reached standard output");
        QVERIFY2(!logged.contains(text), "patient text reached the log");
    }
}

namespace {

/// Three saved sessions a few minutes apart, each with its figures and the note `note`, as the History page lists
/// them, sealed where the application reads them: enough rows for Tab to be seen going down them.
bool saveSessionsWithMetrics(Settings& settings, const QString& note) {
    DictationHistoryStore history(HistoryCrypto(), settings);
    history.load();
    if (!QTest::qWaitFor([&history] { return !history.isLoading(); }, 60000) || history.loadFailure())
        return false;
    for (int minutesAgo : {8, 1, 0}) {
        DictationHistoryItem item;
        item.id = QUuid::createUuid();
        item.title = QStringLiteral("Follow-up visit");
        item.transcriptText = QStringLiteral("Review of blood pressure.");
        item.createdAt = item.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
        item.versions.append(
            TranscriptVersion{QUuid::createUuid(), QStringLiteral("Clinical note"), note, {}, item.createdAt, {}});
        SessionMetrics metrics;
        metrics.recordingDurationSeconds = 12.5;
        item.metrics = metrics;
        history.insert(item);
    }
    history.save();
    return QTest::qWaitFor([&history] { return !history.isSaving() && !history.holdsUnsavedChanges(); }, 30000);
}

} // namespace

/**
 * Through the accessibility tree, as a screen reader reads it: the workbench with its diagnostics closed and
 * open, the context cart, History with saved sessions, one's diagnostics and the question Delete asks, a
 * session's note on the workbench with its context menu and the sheet that saves a passage of it as a
 * SmartEdit, the question Clear asks, every Settings tab, and the Replacements tab again with a replacement
 * added through its editor, so its list shows instead of the empty state. Each popover and the context menu
 * show as windows of their own, and nowhere is a control the keyboard reaches without a name (or with a role
 * that says nothing or another than it has on screen), a list row without its text, a window without its
 * title or a question named after the application. Tab goes through the workbench, History, every Settings tab
 * and the questions as they read, top to bottom and left to right, leaves every field but the note, and lands
 * only on named controls inside what the window shows on the screen (run on a small screen with a large font
 * too, see CMakeLists.txt).
 */
void TestDictationWindow::aScreenReaderCanTellEveryControlApart() {
    const QString display = qEnvironmentVariable("VANTREL_TEST_DISPLAY");
    QVERIFY2(!display.isEmpty(), "run through scripts/with-test-services");
    QTemporaryDir work;
    QVERIFY(prepareSettings(work.path(), QStringLiteral("http://127.0.0.1:9")));
    // On the local backend, without its model, a note offers to download the one that finds referrals.
    Settings(appSettingsFile()).setValue(SettingsKeys::selectedEnhanceProviderId, QStringLiteral("mlx-local"));
    Settings storeSettings(work.filePath(QStringLiteral("store.conf")));
    const QString savedNote = QStringLiteral("Blood pressure reviewed.");
    QVERIFY(saveSessionsWithMetrics(storeSettings, savedNote));
    // A desktop font the clinician chose.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QVERIFY(useTestDesktopFont(qEnvironmentVariable("XDG_CONFIG_HOME"), environment));

    RunningApplication app(QStringLiteral(VANTREL_APP_PATH), display, environment);
    QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Main window appeared")}, 30000),
             qPrintable(app.output()));
    const std::optional<DesktopWindow> window = DesktopWindow::find(QStringLiteral("Vantrel"));
    QVERIFY(window);
    // Started alone on fresh services, the window can show before the accessibility bus lists it.
    QVERIFY(AccessibleControls::showsWindow(QStringLiteral("Vantrel")));
    QStringList found;
    // The roles a screen reader must hear where no rule of the walk can tell them from the tree.
    const QStringList roles{QStringLiteral("Workbench=page tab"), QStringLiteral("History=page tab"),
                            QStringLiteral("Rewrite this text=radio button"),
                            QStringLiteral("Exactly this line=radio button"), QStringLiteral("Not connected=label")};
    const auto audit = [&](const QString& where, const QStringList& pageTabs = {}) {
        const std::optional<QStringList> indistinct = AccessibleControls::indistinctControls(pageTabs, roles);
        if (!indistinct)
            return false;
        for (const QString& problem : *indistinct)
            found.append(where + QStringLiteral(": ") + problem);
        return true;
    };
    // The note's editors take Tab as a character: Ctrl+Tab leaves them.
    const QStringList typesTab{QStringLiteral("Transcript"), QStringLiteral("Note version")};
    const auto walkTabs = [&](const QString& where, const QStringList& pageTabs = {}) {
        const std::optional<QStringList> stops = AccessibleControls::outOfOrderStops(pageTabs, typesTab);
        if (!stops)
            return false;
        for (const QString& problem : *stops)
            found.append(where + QStringLiteral(": ") + problem);
        return true;
    };
    // A question the window asks (in a box of its own, titled like the window), opened by `opener`, walked while
    // it is open, its Tab stops too (a stop that does not call itself focusable escapes the audit), and answered
    // with Escape, which is Cancel.
    const auto auditQuestion = [&](const QString& opener, const QString& where) {
        if (!pressOnceShown(opener))
            return false;
        const std::optional<DesktopWindow> box = window->findAnother(QStringLiteral("Vantrel"));
        return box && audit(where) && walkTabs(where) && box->pressKeys(QStringLiteral("Escape"));
    };
    // A popover opened from `opener` is a window of the application, walked while it is open.
    const auto auditPopover = [&](const QString& opener, const QString& title) {
        if (!pressOnceShown(opener))
            return false;
        if (!AccessibleControls::showsWindow(title))
            found.append(title + QStringLiteral(": no window of the application"));
        else if (!audit(title))
            return false;
        return window->pressKeys(QStringLiteral("Escape"));
    };

    QVERIFY(audit(QStringLiteral("Workbench")));
    QVERIFY(walkTabs(QStringLiteral("Workbench")));
    QVERIFY(pressOnceShown(QStringLiteral("Diagnostics")));
    QVERIFY(AccessibleControls::shows(QStringLiteral("Diagnostics figures")));
    QVERIFY(audit(QStringLiteral("Workbench with diagnostics")));
    QVERIFY(pressOnceShown(QStringLiteral("Diagnostics")));
    QVERIFY(auditPopover(QStringLiteral("Context cart"), QStringLiteral("Context cart")));
    QVERIFY(pressOnceShown(QStringLiteral("History")));
    QVERIFY(AccessibleControls::shows(QStringLiteral("Saved dictations")));
    QVERIFY(audit(QStringLiteral("History")));
    QVERIFY(walkTabs(QStringLiteral("History")));
    QVERIFY(auditPopover(QStringLiteral("Show session diagnostics"), QStringLiteral("Session diagnostics")));
    QVERIFY(auditQuestion(QStringLiteral("Delete"), QStringLiteral("Delete's question")));

    // The saved session back on the workbench, its note shown: the version bar and the note's own controls.
    QVERIFY(pressOnceShown(QStringLiteral("Restore")));
    QVERIFY(pressOnceShown(QStringLiteral("Clinical note")));
    QCOMPARE(textOnceShown(QStringLiteral("Note version"), savedNote), savedNote);
    QVERIFY(audit(QStringLiteral("Workbench with a note")));
    QVERIFY(walkTabs(QStringLiteral("Workbench with a note")));

    // The note selected and "Save as SmartEdit…" chosen from its context menu, which the tree holds as a window
    // of the application: the sheet, with the rewrite chosen so that its wording field shows too.
    QVERIFY(AccessibleControls::focus(QStringLiteral("Note version")));
    QVERIFY(window->pressKeys(QStringLiteral("ctrl+a")));
    QVERIFY(window->pressKeys(QStringLiteral("Menu")));
    if (!AccessibleControls::shows(QStringLiteral("Save as SmartEdit\u2026"))) {
        found.append(QStringLiteral("Note version: context menu missing from the tree"));
        QVERIFY(window->pressKeys(QStringLiteral("Down"))); // its first item, taken by key instead
        QVERIFY(window->pressKeys(QStringLiteral("Return")));
    } else {
        QVERIFY(audit(QStringLiteral("Note's context menu")));
        QVERIFY(pressOnceShown(QStringLiteral("Save as SmartEdit\u2026")));
    }
    const std::optional<DesktopWindow> sheet = window->findAnother(QStringLiteral("Save as SmartEdit"));
    QVERIFY(sheet);
    QVERIFY(pressOnceShown(QStringLiteral("Rewrite this text")));
    QVERIFY(AccessibleControls::shows(QStringLiteral("with"))); // the caption beside the wording field
    QVERIFY(audit(QStringLiteral("Save as SmartEdit")));
    QVERIFY(DesktopWindow::screenshot(QStringLiteral(VANTREL_OUTPUT_DIR "/smartedit-sheet.png")));
    QVERIFY(sheet->pressKeys(QStringLiteral("Escape")));
    QVERIFY(QTest::qWaitFor([] { return !AccessibleControls::shows(QStringLiteral("with"), 1); }, windowWaitMs));

    // A note edited since it was saved: Clear asks first.
    QVERIFY(AccessibleControls::focus(QStringLiteral("Note version")));
    QVERIFY(window->typeText(QStringLiteral(" Seen today.")));
    QVERIFY(auditQuestion(QStringLiteral("Clear"), QStringLiteral("Clear's question")));

    QVERIFY(window->pressKeys(QStringLiteral("ctrl+comma")));
    const std::optional<DesktopWindow> settings = window->findAnother(QStringLiteral("Settings"));
    QVERIFY(settings);
    const QStringList settingsTabs{
        QStringLiteral("Prompts"),      QStringLiteral("Actions"),    QStringLiteral("Profile"),
        QStringLiteral("Privacy"),      QStringLiteral("Appearance"), QStringLiteral("Dictation"),
        QStringLiteral("Replacements"), QStringLiteral("SmartEdits"), QStringLiteral("LLM"),
        QStringLiteral("Integrations"), QStringLiteral("Logs")};
    QVERIFY(audit(QStringLiteral("Settings"), settingsTabs));
    QVERIFY(walkTabs(QStringLiteral("Settings"), settingsTabs));
    QVERIFY(DesktopWindow::screenshot(QStringLiteral(VANTREL_OUTPUT_DIR "/settings-logs.png")));

    // A replacement added through its editor, so the Replacements tab shows its list instead of the empty state.
    QVERIFY(pressOnceShown(QStringLiteral("Replacements")));
    QVERIFY(pressOnceShown(QStringLiteral("Add")));
    const std::optional<DesktopWindow> editor = settings->findAnother(QStringLiteral("New Text Replacement"));
    QVERIFY(editor);
    QVERIFY(audit(QStringLiteral("New Text Replacement")));
    QVERIFY(AccessibleControls::focus(QStringLiteral("Target")));
    QVERIFY(editor->typeText(QStringLiteral("blood pressure")));
    QVERIFY(editor->pressKeys(QStringLiteral("ctrl+Return")));
    QVERIFY(AccessibleControls::shows(QStringLiteral("1 replacement")));
    QVERIFY(audit(QStringLiteral("Settings with a replacement"), {QStringLiteral("Replacements")}));
    if (!found.isEmpty())
        qWarning("%s", qPrintable(found.join(QLatin1Char('\n')))); // a failure's message is cut short
    QVERIFY2(found.isEmpty(),
             qPrintable(QString::number(found.size()) + QStringLiteral(" controls cannot be told apart")));
}

QTEST_MAIN(TestDictationWindow)
#include "TestDictationWindow.moc"
