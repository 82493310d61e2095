// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/PdfExtractor.h"
#include "support/PdfFixtures.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace vantrel;
using test::PdfPage;

// Runs PdfExtractor on small PDFs written to a temporary directory. The first two tests check the
// arithmetic that turns a page size into pixels and lowers the resolution of huge pages. The
// others call extract() and check the text from text layers and from recognised scans, the errors
// for unreadable files, the page and character limits, and how a CancelToken ends the work. The
// progress callback serves as a probe for whether, and for which pages, recognition began. The
// directory is shared by the tests and goes away with the test object.
Q_DECLARE_METATYPE(QList<vantrel::test::PdfPage>)

class TestPdfExtractor : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Calls with the default name overwrite the same file, so a path is good only until the next
    // call. A failed write aborts the run with qFatal because QVERIFY returns without a value,
    // which does not suit a function returning a string.
    QString pdfOf(const QList<PdfPage>& pages, const QString& name = QStringLiteral("file.pdf")) {
        const QString path = m_dir.filePath(name);
        if (!test::writePdf(path, pages))
            qFatal("could not write the test PDF");
        return path;
    }

private Q_SLOTS:
    // A point is 1/72 inch, so a side in pixels is points * dpi / 72, rounded: 612 * 220 / 72 =
    // 1870.
    void renderedPixelSize_data() {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("US Letter at 220 dpi") << QSizeF(612, 792) << 220.0 << QSize(1870, 2420);
        // The sides come to 1818.9 and 2572.4, so one rounds up and the other down.
        QTest::newRow("A4 at 220 dpi rounds to nearest") << QSizeF(595.28, 841.89) << 220.0 << QSize(1819, 2572);
        // At 36 dpi the sides are 0.5 and 1.5 pixels. Rounding halves to even would turn the first
        // into 0 and lose the image.
        QTest::newRow("halves round away from zero") << QSizeF(1, 3) << 36.0 << QSize(1, 2);
        // 0.1 points make 0.3 pixels, which rounds to 0. The expected result is the invalid
        // default QSize, not a size with one zero side.
        QTest::newRow("a side below half a pixel gives no image") << QSizeF(0.1, 792) << 220.0 << QSize();
        QTest::newRow("no resolution gives no image") << QSizeF(612, 792) << 0.0 << QSize();
    }
    void renderedPixelSize() {
        QFETCH(QSizeF, points);
        QFETCH(double, dpi);
        QFETCH(QSize, pixels);
        QCOMPARE(PdfExtractor::renderedPixelSize(points, dpi), pixels);
    }

    void renderResolution_data() {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<double>("expectedDpi"); ///< 0: lowered so that the page fits the pixel bound
        QTest::newRow("US Letter keeps 220 dpi") << QSizeF(612, 792) << 220.0;
        // At 220 dpi A3 takes 2573 x 3639 pixels, about 9.4 million, and A2 below takes 3639 x
        // 5146, about 18.7 million. The default pixel bound has to lie between the two.
        QTest::newRow("A3 just fits") << QSizeF(842, 1191) << 220.0;
        QTest::newRow("A2 is lowered") << QSizeF(1191, 1684) << 0.0;
        // At 220 dpi this would be about 93 billion pixels, far beyond what a 32-bit product can
        // hold.
        QTest::newRow("a claimed 100,000-point square is lowered") << QSizeF(100000, 100000) << 0.0;
        // The short side is only 3 pixels at 220 dpi, so rounding changes the area in large steps
        // and scaling by area alone is not exact.
        QTest::newRow("a sliver a mile long is lowered") << QSizeF(1, 4.6e6) << 0.0;
    }
    void renderResolution() {
        QFETCH(QSizeF, points);
        QFETCH(double, expectedDpi);
        // Taken from the default limits, so the test follows the bound if it changes; the A3 and
        // A2 rows then show whether it still suits them.
        const qint64 maxPixels = PdfExtractor::Limits().pixels;
        const double dpi = PdfExtractor::renderResolution(points, 220, maxPixels);
        const QSize pixels = PdfExtractor::renderedPixelSize(points, dpi);
        // One side is widened to 64 bits before multiplying, since two int sides could overflow
        // and slip under the bound.
        QVERIFY2(qint64(pixels.width()) * pixels.height() <= maxPixels,
                 qPrintable(QStringLiteral("%1 x %2").arg(pixels.width()).arg(pixels.height())));
        if (expectedDpi > 0) {
            QCOMPARE(dpi, expectedDpi);
        } else {
            QVERIFY2(dpi < 220, qPrintable(QString::number(dpi)));
            // Lowered no more than needed: a little more resolution would not fit.
            const QSize larger = PdfExtractor::renderedPixelSize(points, dpi * 1.05);
            // Five percent more resolution means about ten percent more pixels (1.05 * 1.05 =
            // 1.1025), which leaves some room for rounding.
            QVERIFY(qint64(larger.width()) * larger.height() > maxPixels);
        }
    }

    void extractsTextLayerAndRecognisesScans_data() {
        QTest::addColumn<QList<PdfPage>>("pages");
        QTest::addColumn<QStringList>("expected"); ///< a word each extracted page must hold, in order
        QTest::addColumn<qint64>("withTextLayer");
        QTest::addColumn<qint64>("ocred");
        QTest::newRow("text pages") << QList{PdfPage::withText("Referral from the harbour clinic"),
                                             PdfPage::withText("Second page of the referral")}
                                    << QStringList{"harbour", "Second"} << qint64(2) << qint64(0);
        // The page count is 3 but only two texts are listed, so a position in the list is not a
        // page number: "Third" sits at index 1.
        QTest::newRow("blank page between text pages is counted, not listed")
            << QList{PdfPage::withText("First page"), PdfPage::blank(), PdfPage::withText("Third page")}
            << QStringList{"First", "Third"} << qint64(2) << qint64(0);
        QTest::newRow("scanned page is recognised")
            << QList{PdfPage::scanned("CARDIOLOGY REFERRAL\nPlease review chest pain")} << QStringList{"CARDIOLOGY"}
            << qint64(0) << qint64(1);
        // A page counts either as having a text layer or as recognised, and mixing both kinds
        // keeps the page order.
        QTest::newRow("text page then scanned page")
            << QList{PdfPage::withText("Discharge summary"), PdfPage::scanned("PATHOLOGY REPORT")}
            << QStringList{"Discharge", "PATHOLOGY"} << qint64(1) << qint64(1);
    }
    void extractsTextLayerAndRecognisesScans() {
        QFETCH(QList<PdfPage>, pages);
        QFETCH(QStringList, expected);
        QFETCH(qint64, withTextLayer);
        QFETCH(qint64, ocred);
        // Default options leave recognition on, which the scanned rows depend on.
        const Result<PdfExtraction> result = PdfExtractor::extract(pdfOf(pages), {}, CancelToken());
        QVERIFY(result.ok());
        const PdfExtraction& extraction = result.value();
        QCOMPARE(extraction.pageCount, qint64(pages.size()));
        QCOMPARE(extraction.pagesWithTextLayer, withTextLayer);
        QCOMPARE(extraction.pagesOCRed, ocred);
        QCOMPARE(extraction.pages.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // One word is enough, because recognised text may differ in detail from what was
            // drawn.
            QVERIFY2(extraction.pages.at(i).contains(expected.at(i)), qPrintable(extraction.pages.at(i)));
            QCOMPARE(extraction.pages.at(i), extraction.pages.at(i).trimmed());
        }
        QCOMPARE(extraction.text, extraction.pages.join("\n\n"));
    }

    // With the fallback off, a scan is no error: extraction succeeds with one page counted and no
    // text. The flag stays false only if the progress callback never runs.
    void withoutOcrFallbackScansYieldNothing() {
        PdfExtractor::Options options;
        options.ocrFallback = false;
        bool recognising = false;
        options.progress = [&](qint64, qint64) { recognising = true; };
        const Result<PdfExtraction> result =
            PdfExtractor::extract(pdfOf({PdfPage::scanned("PATHOLOGY REPORT")}), options, CancelToken());
        QVERIFY(result.ok());
        QCOMPARE(result.value(), (PdfExtraction{QString(), {}, 1, 0, 0}));
        QVERIFY(!recognising);
    }

    void unreadableFilesFail_data() {
        QTest::addColumn<QByteArray>("bytes"); ///< empty: no file at all
        QTest::addColumn<QString>("message");
        QTest::newRow("not a PDF") << QByteArray("Dear Dr Smith,\nthank you.\n") << PdfExtractor::cannotOpenMessage();
        QTest::newRow("missing file") << QByteArray() << PdfExtractor::cannotOpenMessage();
        QTest::newRow("password-protected") << test::lockedPdf() << PdfExtractor::encryptedMessage();
    }
    void unreadableFilesFail() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // The row name gives each case its own file, so the "missing file" row cannot find one
        // left by another row.
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".pdf");
        if (!bytes.isEmpty())
            QVERIFY(test::writeFile(path, bytes));
        const Result<PdfExtraction> result = PdfExtractor::extract(path, {}, CancelToken());
        QVERIFY(!result.ok());
        // Failure and cancellation share the error type, so callers need this to tell a bad file
        // from a pressed Stop.
        QVERIFY(!result.error().isCancellation());
        QCOMPARE(result.error().message, message);
        QVERIFY(!result.error().detail.isEmpty());
    }

    // Cancelling inside the callback for page 3 makes the moment exact. Page 4 must not be
    // reported, and the two finished pages do not turn the result into a partial success.
    void stopWhileThirdOfFiveScansIsReadEndsAfterIt() {
        QList<PdfPage> pages;
        for (int i = 1; i <= 5; ++i)
            pages.append(PdfPage::scanned(QStringLiteral("SCANNED PAGE %1").arg(i)));
        CancelToken token;
        QList<qint64> recognised;
        PdfExtractor::Options options;
        options.progress = [&](qint64 page, qint64 pageCount) {
            // Within the lambda a failed comparison leaves only the lambda; the test is marked as
            // failed but the extraction goes on.
            QCOMPARE(pageCount, 5);
            recognised.append(page);
            if (page == 3)
                token.cancel();
        };
        const Result<PdfExtraction> result = PdfExtractor::extract(pdfOf(pages), options, token);
        QVERIFY(!result.ok());
        QVERIFY(result.error().isCancellation());
        QCOMPARE(recognised, (QList<qint64>{1, 2, 3}));
    }

    void readingStopsOnceEnoughTextIsKept() {
        PdfExtractor::Options options;
        options.limits.characters = 1000;
        // The line is 47 characters long: three times 16, less the final blank.
        const QByteArray line = QByteArray("Ward round note ").repeated(3).trimmed();
        QVERIFY(test::writeFile(m_dir.filePath("long.pdf"), test::manyPagesPdf(200, {line})));
        const Result<PdfExtraction> result = PdfExtractor::extract(m_dir.filePath("long.pdf"), options, CancelToken());
        QVERIFY(result.ok());
        const PdfExtraction& extraction = result.value();
        QCOMPARE(extraction.pageCount, 200);
        QCOMPARE(extraction.text.size(), 1000);
        // Whole pages up to the limit, the last one cut there; nothing read beyond it.
        const qsizetype whole = (1000 + 2) / (line.size() + 2);
        // Pages are joined by two characters, so n whole pages take 49n - 2. With 1002 / 49 that
        // gives 20 pages and 978 characters; a separator and the first 20 characters of page 21
        // fill the 1000.
        QCOMPARE(extraction.pages.size(), whole + 1);
        QCOMPARE(extraction.pagesWithTextLayer, whole + 1);
        QCOMPARE(extraction.pages.first(), QString::fromLatin1(line));
        QVERIFY(QString::fromLatin1(line).startsWith(extraction.pages.last()));
        QCOMPARE(extraction.text, extraction.pages.join("\n\n"));
    }

    void aFileWithTooManyPagesIsRefused() {
        PdfExtractor::Options options;
        options.limits.pages = 10;
        QVERIFY(test::writeFile(m_dir.filePath("eleven.pdf"), test::manyPagesPdf(11, {"Page"})));
        const Result<PdfExtraction> result =
            PdfExtractor::extract(m_dir.filePath("eleven.pdf"), options, CancelToken());
        QVERIFY(!result.ok());
        QCOMPARE(result.error().message, QStringLiteral("This PDF is too large to import: it has more than 10 pages."));
        // The limit itself is allowed: ten pages pass where eleven were refused.
        QVERIFY(test::writeFile(m_dir.filePath("ten.pdf"), test::manyPagesPdf(10, {"Page"})));
        QVERIFY(PdfExtractor::extract(m_dir.filePath("ten.pdf"), options, CancelToken()).ok());
    }

    // Here the stop has to take effect within a page, not between pages as with the scans, so the
    // token is cancelled from a second thread while extract() is busy.
    void stopEndsTheReadingOfALongPage() {
        QVERIFY(test::writeFile(m_dir.filePath("repeat.pdf"), test::textRepeatPdf(7)));
        CancelToken token;
        QElapsedTimer clock;
        clock.start();
        qint64 pressed = 0;
        std::thread stop([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            pressed = clock.elapsed();
            token.cancel();
        });
        const Result<PdfExtraction> result = PdfExtractor::extract(m_dir.filePath("repeat.pdf"), {}, token);
        // Read before the join, so that waiting for the other thread does not count as extraction
        // time.
        const qint64 ended = clock.elapsed();
        // The join comes before the first check because a failed check returns, and destroying a
        // thread that is still joinable terminates the program. It also makes it safe to read
        // pressed, which the other thread wrote.
        stop.join();
        QVERIFY(!result.ok());
        QVERIFY(result.error().isCancellation());
        // The page alone takes minutes; the bench prints the exact time Stop takes.
        QVERIFY2(ended - pressed < 5000, qPrintable(QStringLiteral("%1 ms after Stop").arg(ended - pressed)));
    }

    // A token cancelled in advance gives the cancellation error, not an empty success, and
    // recognition never starts.
    void cancelledBeforeTheFirstPageReadsNothing() {
        CancelToken token;
        token.cancel();
        PdfExtractor::Options options;
        bool recognising = false;
        options.progress = [&](qint64, qint64) { recognising = true; };
        const Result<PdfExtraction> result = PdfExtractor::extract(pdfOf({PdfPage::scanned("A")}), options, token);
        QVERIFY(!result.ok());
        QVERIFY(result.error().isCancellation());
        QVERIFY(!recognising);
    }
};

// Creates a fuller application object than the guiless variant, so Qt's GUI facilities are
// available to the tests.
QTEST_MAIN(TestPdfExtractor)
#include "TestPdfExtractor.moc"
