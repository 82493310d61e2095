// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DesktopWindow.h"
#include "app/RunningApplication.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "resources/AppIconLocator.h"
#include "store/DictationHistoryStore.h"
#include "store/HistoryCrypto.h"
#include "store/KeychainStore.h"
#include "support/BedrockProxy.h"
#include "support/ParakeetFixtureModel.h"
#include "support/SpeechSamples.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

/**
 * A tiny generated recogniser model where the speech-model store looks for the user's own copy. The pinned
 * digest and size are cleared, so the store never tries the machine-wide folder, and a shared root below a
 * plain file could not serve it anyway.
 */
bool placeSpeechModel(Settings& settings, const QString& workFolder) {
    const QString file = QDir(modelsDirectory()).filePath(QStringLiteral("parakeet-tdt-0.6b-v3/ggml-parakeet-tdt-0.6b-v3-q8_0.bin"));
    if (!QDir().mkpath(QFileInfo(file).path()) || !ParakeetFixtureModel::write(file, ParakeetFixtureModel::tiny()))
        return false;
    const QString blocker = QDir(workFolder).filePath(QStringLiteral("not-a-folder"));
    QFile plain(blocker);
    if (!plain.open(QIODevice::WriteOnly))
        return false;
    settings.setValue(SettingsKeys::speechModelsSharedRoot, blocker + QStringLiteral("/models"));
    settings.setValue(SettingsKeys::speechModelFileSha256, QString());
    settings.setValue(SettingsKeys::speechModelFileSize, 0);
    return true;
}

/// Plays the WAV file at `path` into the virtual microphone, in real time.
bool playIntoMicrophone(const QString& path) {
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micsink"), path});
    return player.waitForFinished(60000) && player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0;
}

/// The saved sessions as the application sealed them, opened through the keyring like the application does.
QList<DictationHistoryItem> sealedHistory(Settings& settings) {
    DictationHistoryStore history(HistoryCrypto(), settings);
    history.load();
    if (!QTest::qWaitFor([&history] { return !history.isLoading(); }, 60000))
        return {};
    return history.loadFailure() ? QList<DictationHistoryItem>() : history.items();
}

} // namespace

/**
 * The real application on the test display with the virtual microphone: Record with the keyboard shortcut,
 * speech into the microphone, Stop, then the transcript in the editor and the sealed history; Enhance on a
 * loopback Bedrock proxy files the reply as a version; after Clear, the History row restores the session; Quit
 * during a second recording saves it first.
 */
class TestDictationWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recordSpeechIntoTheEditorAndTheHistory();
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
    {
        Settings appSettings(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Vantrel/Vantrel.conf")));
        appSettings.setValue(SettingsKeys::microphoneDevice, QStringLiteral("FakeMic"));
        QVERIFY(placeSpeechModel(appSettings, work.path()));
        appSettings.setValue(SettingsKeys::bedrockEndpointOverride, bedrock.base());
    }
    const KeychainStore keychain;
    keychain.set(QStringLiteral("bedrock-api-key"), QStringLiteral("e2e-bedrock-key"));
    auto forgetKey = qScopeGuard([&] { keychain.remove(QStringLiteral("bedrock-api-key")); });

    RunningApplication app(QStringLiteral(VANTREL_APP_PATH), display);
    QVERIFY2(app.isRunning(), qPrintable(app.process().errorString()));
    const std::optional<QString> prepared = app.waitForLine(
        {QStringLiteral("[Vantrel Debug] Parakeet provider ready in "), QStringLiteral("[Vantrel Debug] Parakeet provider failed")},
        60000);
    QVERIFY2(prepared && prepared->contains(QStringLiteral(" ready in ")), qPrintable(app.output()));
    const std::optional<DesktopWindow> window = DesktopWindow::find(QStringLiteral("Vantrel"));
    QVERIFY(window);

    // Record, speak into the microphone, Stop.
    QVERIFY(window->pressKeys(QStringLiteral("ctrl+shift+space")));
    QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] AudioCapture started")}, 20000), qPrintable(app.output()));
    QVERIFY(playIntoMicrophone(speech));
    QTest::qWait(1000);
    QVERIFY(window->pressKeys(QStringLiteral("ctrl+shift+space")));
    QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Parakeet stream finished")}, 30000), qPrintable(app.output()));

    // The snapshot is sealed on disk and opens with the key in the keyring.
    const QString historyFile = QDir(appSupportDirectory()).filePath(QStringLiteral("dictationHistory.enc"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(historyFile), 20000);
    Settings readerSettings(work.filePath(QStringLiteral("reader.conf")));
    QList<DictationHistoryItem> saved;
    QTRY_VERIFY_WITH_TIMEOUT((saved = sealedHistory(readerSettings)).size() == 1, 10000);
    const QString transcript = saved.first().transcriptText;
    QVERIFY2(!transcript.trimmed().isEmpty(), "the recording produced no transcript");

    // The editor holds that transcript: select all of it and copy it through the desktop's clipboard. The
    // note fills the lower part of the window.
    const QSize size = window->size();
    QVERIFY(size.height() > 400);
    QVERIFY(window->click(QPoint(size.width() / 2, size.height() - 160)));
    QVERIFY(window->pressKeys(QStringLiteral("ctrl+a")));
    QVERIFY(window->pressKeys(QStringLiteral("ctrl+c")));
    QTRY_VERIFY2_WITH_TIMEOUT(QGuiApplication::clipboard()->text() == transcript,
                              "the editor does not show the saved transcript", 10000);


    // Enhance on the Bedrock proxy the settings name, with the key from the keyring: the toolbar's Enhance
    // button stands fourth from the right end of the control bar.
    QVERIFY(window->click(QPoint(size.width() - 57 - 4 * 38, 113)));
    QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Enhance pressed")}, 10000), "Enhance was not pressed");
    QTRY_VERIFY_WITH_TIMEOUT((saved = sealedHistory(readerSettings)).size() == 1 && saved.first().versions.size() == 1,
                             20000);
    QCOMPARE(saved.first().versions.first().body, enhancedNote);
    QCOMPARE(bedrock.authorization(), QStringLiteral("Bearer e2e-bedrock-key"));

    QVERIFY(DesktopWindow::screenshot(QStringLiteral(VANTREL_OUTPUT_DIR "/dictation-window.png")));

    // Clear (the toolbar's last button, confirmed in its dialog), then bring the session back from its row on
    // the History page (the picker's right half): the editor holds the transcript again.
    QVERIFY(window->click(QPoint(size.width() - 57, 113)));
    const std::optional<DesktopWindow> question = window->findAnother(QStringLiteral("Vantrel"));
    QVERIFY2(question, "Clear asked nothing");
    QVERIFY(question->pressKeys(QStringLiteral("Return")));
    QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Session reset")}, 10000), "the session was not cleared");
    QGuiApplication::clipboard()->setText(QString());
    QVERIFY(window->click(QPoint(size.width() * 3 / 4, 50)));
    QTest::qWait(500);
    QVERIFY(DesktopWindow::screenshot(QStringLiteral(VANTREL_OUTPUT_DIR "/history-page.png")));
    QVERIFY(window->click(QPoint(size.width() - 115, 168))); // the first row's Restore
    QTest::qWait(500);
    QVERIFY(window->click(QPoint(size.width() / 2, size.height() - 160)));
    QVERIFY(window->pressKeys(QStringLiteral("ctrl+a")));
    QVERIFY(window->pressKeys(QStringLiteral("ctrl+c")));
    QTRY_VERIFY2_WITH_TIMEOUT(QGuiApplication::clipboard()->text() == transcript,
                              "the History row did not restore the transcript", 10000);

    // Quitting while it records stops the recording and saves what it heard before the application ends.
    QVERIFY(window->pressKeys(QStringLiteral("ctrl+shift+space")));
    QTRY_COMPARE_WITH_TIMEOUT(app.count(QStringLiteral("[Vantrel Debug] AudioCapture started")), 2, 20000);
    QVERIFY(playIntoMicrophone(speech));
    QVERIFY(window->pressKeys(QStringLiteral("ctrl+q")));
    QVERIFY2(app.process().waitForFinished(30000), "the application did not quit");
    QCOMPARE(app.process().exitCode(), 0);
    saved = sealedHistory(readerSettings);
    QCOMPARE(saved.size(), 1);
    QVERIFY2(saved.first().transcriptText.size() > transcript.size(), "the second recording was not saved");

    // Patient text stayed inside the application: neither the dictation nor the note reached its output or logs.
    for (const QString& text : {transcript.trimmed(), saved.first().transcriptText.trimmed(), enhancedNote}) {
        QVERIFY2(!app.output().contains(text), "patient text reached standard output");
        QVERIFY2(!app.errorOutput().contains(text), "patient text reached the log");
    }
}

QTEST_MAIN(TestDictationWindow)
#include "TestDictationWindow.moc"
