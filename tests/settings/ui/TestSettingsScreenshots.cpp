// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsWindowFixture.h"
#include "core/Log.h"
#include "settings/ui/SettingsWindow.h"
#include "support/DeliveredEvents.h"
#include "support/DesktopPalette.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

/// Every tab of the settings window drawn on the test display under a light and a dark desktop palette, at the
/// window's minimum and usual sizes, each saved as a PNG next to the test.
class TestSettingsScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Crosses the two palettes with the two sizes, giving four rows. The row name goes into the
    // PNG file name, so it has to stay unique and free of characters a path can't hold.
    void everyTabDrawsOnARealDisplay_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("atMinimum");
        QTest::newRow("light-minimum") << false << true;
        QTest::newRow("dark-minimum") << true << true;
        QTest::newRow("light-usual") << false << false;
        QTest::newRow("dark-usual") << true << false;
    }
    void everyTabDrawsOnARealDisplay() {
        QFETCH(bool, dark);
        QFETCH(bool, atMinimum);
        // An empty or unset variable fails the test instead of skipping it, so a run without the
        // display can't pass unnoticed.
        QVERIFY2(!qEnvironmentVariable("VANTREL_TEST_DISPLAY").isEmpty(), "run through scripts/with-test-services");
        log::setPrintSinkForTesting([](const QString&) {});
        // The palette belongs to the whole application. The old one is copied into the guard
        // before the change, and the guard also runs when a failing QVERIFY returns early.
        const auto restoreDesktop =
            qScopeGuard([desktop = QApplication::palette()] { QApplication::setPalette(desktop); });
        QApplication::setPalette(dark ? test::darkDesktopPalette() : QApplication::style()->standardPalette());
        QTemporaryDir dir;
        test::SettingsWindowFixture fixture(dir.filePath(QStringLiteral("settings.conf")));
        SettingsWindow::Dependencies deps = fixture.dependencies(
            QStringLiteral("com.vantrel.test.screenshots"), {QStringLiteral("FakeMic")},
            SystemLanguageModel::Availability{SystemLanguageModel::UnavailableReason::notDownloaded});
        {
            // The inner block destroys the window before the fixture whose dependencies it was
            // given.
            SettingsWindow window(std::move(deps));
            if (atMinimum)
                window.resize(window.minimumSize());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));

            for (int index = 0; index < window.tabs()->count(); ++index) {
                window.tabs()->setCurrentIndex(index);
                QVERIFY(test::processEventsUntilQuiet()); // laid out and painted
                // Taken from the screen, not rendered by the widget, so the picture holds what the
                // display really shows.
                const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
                const QString title = window.tabs()->tabText(index);
                // The grab counts device pixels and size() logical ones, so they agree only at a
                // scale factor of 1.
                QVERIFY2(shot.size() == window.size(), qPrintable(title));
                // Samples every fourth pixel both ways: an 800 by 600 shot gives 200 * 150 = 30000
                // samples. A blank page has one colour and fails the limit of more than 8.
                QSet<QRgb> colours;
                for (int y = 0; y < shot.height(); y += 4)
                    for (int x = 0; x < shot.width(); x += 4)
                        colours.insert(shot.pixel(x, y));
                QVERIFY2(colours.size() > 8, qPrintable(title + QStringLiteral(" drew nearly nothing")));
                // For the row "dark-usual" and the tab "Logs" this gives
                // settings-dark-usual-Logs.png.
                const QString name =
                    QStringLiteral("settings-%1-%2.png").arg(QString::fromLatin1(QTest::currentDataTag()), title);
                QVERIFY(shot.save(QDir(QStringLiteral(VANTREL_OUTPUT_DIR)).filePath(name)));
            }
        }
    }
};

QTEST_MAIN(TestSettingsScreenshots)
#include "TestSettingsScreenshots.moc"
