// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/Settings.h"
#include "prompts/PromptGalleryService.h"
#include "prompts/PromptStore.h"
#include "prompts/ui/GalleryFixture.h"
#include "prompts/ui/PromptGalleryView.h"
#include "support/DeliveredEvents.h"

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

/// The gallery sheet drawn on the test display from a cached catalog, saved as a PNG next to the test.
class TestGalleryScreenshot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sheetDrawsOnARealDisplay() {
        QVERIFY2(!qEnvironmentVariable("VANTREL_TEST_DISPLAY").isEmpty(), "run through scripts/with-test-services");
        log::setPrintSinkForTesting([](const QString&) {});
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("settings.conf")));
        PromptStore prompts(settings);
        QList<GalleryPrompt> catalog;
        for (const char* title : {"SOAP note", "Referral letter", "Discharge summary", "ICU handover", "Clinic letter"})
            catalog.append(test::galleryPrompt(QString::fromLatin1(title), 2));
        const QString cache = dir.filePath(QStringLiteral("cache.json"));
        QFile file(cache);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(test::catalogBytes(catalog));
        file.close();
        // Nothing listens on the discard port: the sheet shows the cached gallery with its status line.
        PromptGalleryService gallery({QUrl(QStringLiteral("http://127.0.0.1:9/prompts/latest.json")), cache});
        prompts.importGalleryPrompt(catalog.at(1));
        // One copy current, one behind the gallery: the rows show Added and Update.
        PromptPreset older = prompts.importGalleryPrompt(catalog.at(2));
        older.galleryVersion = 1;
        prompts.update(older);

        PromptGalleryView sheet(gallery, prompts);
        sheet.resize(620, 560);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTRY_COMPARE(sheet.content(), PromptGalleryView::Content::list);
        QVERIFY(test::processEventsUntilQuiet()); // laid out and painted
        const QImage shot = sheet.screen()->grabWindow(sheet.winId()).toImage();
        QVERIFY(shot.width() >= 560 && shot.height() >= 520);
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4)
                colours.insert(shot.pixel(x, y));
        QVERIFY2(colours.size() > 8, "the sheet drew nearly nothing");
        QVERIFY(shot.save(QDir(QStringLiteral(VANTREL_OUTPUT_DIR)).filePath(QStringLiteral("prompt-gallery.png"))));
    }
};

QTEST_MAIN(TestGalleryScreenshot)
#include "TestGalleryScreenshot.moc"
