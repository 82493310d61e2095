// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AccessibleControls.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "resources/AppIconLocator.h"
#include "store/DictationHistoryStore.h"
#include "store/HistoryCrypto.h"
#include "store/HistoryStoreChecks.h"
#include "support/ParakeetFixtureModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

/// The steps the tests of the real application share: its settings, its speech model, the microphone, the
/// history it sealed, and waiting for its controls.
namespace vantrel::test {

/// How long the window may take to show a change: on a machine loaded by the rest of the suite the
/// accessibility tree and typed keys arrive seconds late.
inline constexpr int windowWaitMs = 30000;

/// The text of the control named `name` once it reads `expected`, else the last text read. Read once per try,
/// so a view that changes between two reads cannot pass the wait and fail the check.
inline QString textOnceShown(const QString& name, const QString& expected) {
    QString shown;
    const auto reads = [&] { return (shown = AccessibleControls::text(name).value_or(QString())) == expected; };
    return QTest::qWaitFor(reads, windowWaitMs) ? expected : shown;
}

/// Presses the control named `name` as soon as it shows; false when it never did.
inline bool pressOnceShown(const QString& name) {
    return QTest::qWaitFor([&name] { return AccessibleControls::press(name); }, windowWaitMs);
}

/// Why the control named `name` is not on the screen within the control named `holder` (each inside their window
/// and at least a pixel high), or empty when it is.
inline QString notOnScreen(const QString& name, const QString& holder) {
    const std::optional<AccessibleControls::Place> control = AccessibleControls::place(name);
    const std::optional<AccessibleControls::Place> around = AccessibleControls::place(holder);
    if (!control || !around)
        return QStringLiteral("\"%1\" or \"%2\" does not show").arg(name, holder);
    const auto box = [](const QRect& at) {
        return QStringLiteral("(%1, %2, %3 × %4)").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
    };
    if (control->control.height() > 0 && around->control.contains(control->control) &&
        around->window.contains(around->control))
        return {};
    return QStringLiteral("\"%1\" at %2 in \"%3\" at %4, in the window at %5")
        .arg(name, box(control->control), holder, box(around->control), box(around->window));
}

/// The desktop font of VANTREL_TEST_DESKTOP_FONT (written as the desktop's settings hold it, "DejaVu Sans,16,…"),
/// when it is set, as Qt's theme for that desktop hands it the application: in the settings folder `configHome`
/// and through `environment`. False when it could not be written.
inline bool useTestDesktopFont(const QString& configHome, QProcessEnvironment& environment) {
    const QString font = qEnvironmentVariable("VANTREL_TEST_DESKTOP_FONT");
    if (font.isEmpty())
        return true;
    QFile globals(QDir(configHome).filePath(QStringLiteral("kdeglobals")));
    if (!QDir().mkpath(configHome) || !globals.open(QIODevice::WriteOnly) ||
        globals.write("[General]\nfont=" + font.toUtf8() + '\n') <= 0)
        return false;
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    environment.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
    return true;
}

/**
 * A tiny generated recogniser model where the speech-model store looks for the user's own copy. The pinned
 * digest and size are cleared, so the store never tries the machine-wide folder, and a shared root below a
 * plain file could not serve it anyway.
 */
inline bool placeSpeechModel(Settings& settings, const QString& workFolder) {
    const QString file =
        QDir(modelsDirectory()).filePath(QStringLiteral("parakeet-tdt-0.6b-v3/ggml-parakeet-tdt-0.6b-v3-q8_0.bin"));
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
inline bool playIntoMicrophone(const QString& path) {
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micsink"), path});
    return player.waitForFinished(60000) && player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0;
}

/// The saved sessions as the application sealed them, opened through the keyring like the application does. A
/// reader only: it never takes the history's lock or removes the temporary file of a save the application makes.
inline QList<DictationHistoryItem> sealedHistory(Settings& settings) {
    DictationHistoryStore history(HistoryCrypto(), settings);
    history.load(SealedDocument::Access::read);
    if (!QTest::qWaitFor([&history] { return !history.isLoading(); }, 60000))
        return {};
    return history.loadFailure() ? QList<DictationHistoryItem>() : test::items(history);
}

/// The settings file the application reads.
inline QString appSettingsFile() {
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Vantrel/Vantrel.conf"));
}

/// The settings every run of the application here reads: the virtual microphone, the tiny model, the proxy.
inline bool prepareSettings(const QString& workFolder, const QString& bedrockBase) {
    Settings appSettings(appSettingsFile());
    appSettings.setValue(SettingsKeys::microphoneDevice, QStringLiteral("FakeMic"));
    appSettings.setValue(SettingsKeys::bedrockEndpointOverride, bedrockBase);
    return placeSpeechModel(appSettings, workFolder);
}

} // namespace vantrel::test
