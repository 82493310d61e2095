// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/SettingsWindow.h"

#include "commands/TextReplacementStore.h"
#include "commands/VoiceCommandStore.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "prompts/PromptGalleryService.h"
#include "prompts/PromptStore.h"
#include "session/SessionStore.h"
#include "store/ClinicianProfileStore.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

/// Every tab of the settings window drawn on the test display, each saved as a PNG next to the test.
class TestSettingsScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyTabDrawsOnARealDisplay() {
        QVERIFY2(!qEnvironmentVariable("VANTREL_TEST_DISPLAY").isEmpty(), "run through scripts/with-test-services");
        log::setPrintSinkForTesting([](const QString&) {});
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("settings.conf")));
        SessionStore session(settings);
        VoiceCommandStore commands(settings);
        TextReplacementStore replacements(settings);
        ClinicianProfileStore profile(settings);
        PromptStore prompts(settings);
        PromptGalleryService gallery({QUrl(QStringLiteral("http://127.0.0.1:9/prompts/latest.json")), QString()});
        SettingsWindow::Dependencies deps;
        deps.session = &session;
        deps.settings = &settings;
        deps.voiceCommands = &commands;
        deps.textReplacements = &replacements;
        deps.clinicianProfile = &profile;
        deps.prompts = &prompts;
        deps.promptGallery = &gallery;
        deps.listInputDevices = [] { return QStringList{QStringLiteral("FakeMic")}; };
        deps.keychain = KeychainStore(QStringLiteral("com.vantrel.test.screenshots"));
        deps.systemModelAvailability = [] {
            return SystemLanguageModel::Availability{SystemLanguageModel::UnavailableReason::notDownloaded};
        };
        SettingsWindow window(std::move(deps));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        for (int index = 0; index < window.tabs()->count(); ++index) {
            window.tabs()->setCurrentIndex(index);
            QTest::qWait(150);
            const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
            const QString title = window.tabs()->tabText(index);
            QVERIFY2(shot.width() >= 840 && shot.height() >= 420, qPrintable(title));
            QSet<QRgb> colours;
            for (int y = 0; y < shot.height(); y += 4)
                for (int x = 0; x < shot.width(); x += 4)
                    colours.insert(shot.pixel(x, y));
            QVERIFY2(colours.size() > 8, qPrintable(title + QStringLiteral(" drew nearly nothing")));
            QVERIFY(shot.save(QDir(QStringLiteral(VANTREL_OUTPUT_DIR)).filePath(QStringLiteral("settings-%1.png").arg(title))));
        }
    }
};

QTEST_MAIN(TestSettingsScreenshots)
#include "TestSettingsScreenshots.moc"
