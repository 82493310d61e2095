// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/TextRecognizer.h"

#include <QImage>
#include <QTest>

using namespace vantrel;

// Recognizes a blank white page with the language code zz_qq and checks that the failure's message
// names the Debian package to install, with the code's underscore turned into a hyphen. It runs
// without a GUI application.
class TestTextRecognizer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void missingLanguageDataNamesThePackagesToInstall() {
        TextRecognizer recognizer({QStringLiteral("zz_qq")});
        QImage page(64, 64, QImage::Format_RGB32);
        page.fill(Qt::white);

        const Result<QString> text = recognizer.recognize(page, 220);

        QVERIFY(!text);
        QCOMPARE(text.error().message,
                 QStringLiteral("The text recognition data is not installed (Debian package tesseract-ocr-zz-qq)."));
    }
};

QTEST_GUILESS_MAIN(TestTextRecognizer)
#include "TestTextRecognizer.moc"
