// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/SettingsWindow.h"
#include "SettingsWindowFixture.h"

#include "core/Log.h"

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
        test::SettingsWindowFixture fixture(dir.filePath(QStringLiteral("settings.conf")));
        SettingsWindow::Dependencies deps = fixture.dependencies(
            QStringLiteral("com.vantrel.test.screenshots"), {QStringLiteral("FakeMic")},
            SystemLanguageModel::Availability{SystemLanguageModel::UnavailableReason::notDownloaded});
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
