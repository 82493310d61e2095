// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "evidence/ContextCart.h"
#include "evidence/PdfExtractor.h"
#include "session/SessionStore.h"
#include "support/PdfFixtures.h"
#include "support/TestEnvironment.h"
#include "workspace/PdfImport.h"
#include "workspace/PdfImportNotice.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>

using namespace vantrel;
using test::PdfPage;
using FileKind = ContextCart::FileSnippetAddResult::Kind;

// Imports generated PDFs into a context cart and checks the notice, the status shown meanwhile,
// the cart and the text handed to recipient detection. PdfImport::start returns at once and
// reports through a callback, so a test starts an import, runs the event loop until m_notice is
// set and then reads the session. The session also carries the function that stops the import.
// init renews the session, cart and import for each test, while the folder and the settings are
// shared. The wording of notices is checked separately, from made-up results and without any file.
Q_DECLARE_METATYPE(ContextCart::FileSnippetAddResult)
Q_DECLARE_METATYPE(vantrel::PdfExtraction)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Fills in only the page counts, which with the cart's result are enough to word a notice. Pages
// with neither a text layer nor OCR text are the remainder: counts(3, 0, 0) is a document of three
// unreadable pages.
PdfExtraction counts(qint64 pageCount, qint64 withTextLayer, qint64 ocred) {
    PdfExtraction extraction;
    extraction.pageCount = pageCount;
    extraction.pagesWithTextLayer = withTextLayer;
    extraction.pagesOCRed = ocred;
    return extraction;
}

} // namespace

class TestPdfImport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Has to come after m_dir, since members are initialized in the order of their declaration and
    // the path is taken from the folder.
    Settings m_settings{m_dir.filePath(QStringLiteral("settings.ini"))};
    std::unique_ptr<SessionStore> m_session;
    std::unique_ptr<ContextCart> m_cart;
    std::unique_ptr<PdfImport> m_import;
    QStringList m_detectedDocuments;
    // The two levels differ: an empty outer value means the callback has not run, while a set
    // outer value with an empty inner one means the import ended with nothing to tell the user.
    std::optional<std::optional<QString>> m_notice; ///< set once the import has finished

    QString pdfOf(const QString& name, const QList<PdfPage>& pages) {
        const QString path = m_dir.filePath(name);
        // QVERIFY returns without a value and so cannot be used in a function that returns a path;
        // qFatal ends the run instead.
        if (!test::writePdf(path, pages))
            qFatal("could not write the test PDF");
        return path;
    }

    void importAndWait(const QString& path) {
        QVERIFY(m_import->start(path, [this](const std::optional<QString>& notice) { m_notice = notice; }));
        // The callback arrives through the event loop, which this macro keeps running. The limit
        // is a generous minute because scanned pages have to be rendered and recognised.
        QTRY_VERIFY_WITH_TIMEOUT(m_notice.has_value(), 60000);
    }

    bool logHolds(const QString& text) const {
        for (const DebugEvent& event : m_session->debugEvents())
            if (event.message.contains(text))
                return true;
        return false;
    }

private Q_SLOTS:
    // The notices group digits by locale. Fixing US English makes 1240 read "1,240" on whatever
    // machine the tests run.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init() {
        m_session = std::make_unique<SessionStore>(m_settings);
        m_cart = std::make_unique<ContextCart>(*m_session);
        m_import = std::make_unique<PdfImport>(*m_cart);
        m_detectedDocuments.clear();
        m_notice.reset();
        // Takes the place of the real detection and keeps the text of each call, so a test can
        // tell both whether it was started and how often.
        m_import->setRecipientDetection([this](const QString& text) { m_detectedDocuments.append(text); });
    }

    void notice_data() {
        // The column types are the ones declared as metatypes at the top; without that QTest could
        // not store them in a row.
        QTest::addColumn<ContextCart::FileSnippetAddResult>("result");
        QTest::addColumn<PdfExtraction>("extraction");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("notice");
        QTest::newRow("added whole from text layers") << ContextCart::FileSnippetAddResult{FileKind::added}
                                                      << counts(2, 2, 0) << "a.pdf" << std::optional<QString>();
        QTest::newRow("two scanned pages") << ContextCart::FileSnippetAddResult{FileKind::added} << counts(2, 0, 2)
                                           << "a.pdf" << std::optional<QString>("Added a.pdf (OCR'd 2 scanned pages).");
        QTest::newRow("one scanned page") << ContextCart::FileSnippetAddResult{FileKind::added} << counts(3, 2, 1)
                                          << "a.pdf" << std::optional<QString>("Added a.pdf (OCR'd 1 scanned page).");
        // The last number is the count of characters removed by cleaning. A removal earns a notice
        // even though the file went in whole.
        QTest::newRow("paperwork removed")
            << ContextCart::FileSnippetAddResult{FileKind::added, 0, 0, 1240} << counts(1, 1, 0) << "a.pdf"
            << std::optional<QString>("Added a.pdf, removed 1,240 characters of page headers and paperwork.");
        // The second and third values are the characters kept and dropped: 12345 and 678 become
        // "kept 12,345 chars, dropped 678".
        QTest::newRow("cut to fit") << ContextCart::FileSnippetAddResult{FileKind::clipped, 12345, 678, 0}
                                    << counts(9, 9, 0) << "long.pdf"
                                    << std::optional<QString>("Added long.pdf, truncated to fit the 16,000-character "
                                                              "cart: kept 12,345 chars, dropped 678.");
        // With several things to report the order is fixed: OCR, then the removed paperwork, then
        // the cut.
        QTest::newRow("cut to fit, scanned and cleaned")
            << ContextCart::FileSnippetAddResult{FileKind::clipped, 1, 2000, 50} << counts(1, 0, 1) << "s.pdf"
            << std::optional<QString>("Added s.pdf (OCR'd 1 scanned page), removed 50 characters of page headers and "
                                      "paperwork, truncated to fit the 16,000-character cart: kept 1 chars, dropped "
                                      "2,000.");
        QTest::newRow("at the limit") << ContextCart::FileSnippetAddResult{FileKind::atCharacterLimit}
                                      << counts(1, 1, 0) << "a.pdf"
                                      << std::optional<QString>("Cart is already at the 16,000-character limit \u2014 "
                                                                "no room for a.pdf.");
        QTest::newRow("cart full") << ContextCart::FileSnippetAddResult{FileKind::cartFull} << counts(1, 1, 0)
                                   << "a.pdf"
                                   << std::optional<QString>("Cart is full (5 items max). Remove one to add a.pdf.");
        // The document has three pages but no text from any of them, so the notice blames the
        // scan. The next row has no pages at all and gets the plainer wording.
        QTest::newRow("scan unreadable") << ContextCart::FileSnippetAddResult{FileKind::nothingToAdd} << counts(3, 0, 0)
                                         << "scan.pdf"
                                         << std::optional<QString>(
                                                "No text found in scan.pdf even after OCR \u2014 the "
                                                "scan may be too low-quality to read.");
        QTest::newRow("no pages") << ContextCart::FileSnippetAddResult{FileKind::nothingToAdd} << counts(0, 0, 0)
                                  << "empty.pdf" << std::optional<QString>("No selectable text found in empty.pdf.");
        // "%4" in a file name looks like a QString placeholder. If the name were put in before the
        // numbers, a later arg() could replace it, so the name must come out unchanged.
        QTest::newRow("file name with a marker")
            << ContextCart::FileSnippetAddResult{FileKind::clipped, 10, 20, 0} << counts(1, 1, 0) << "x%4.pdf"
            << std::optional<QString>("Added x%4.pdf, truncated to fit the 16,000-character cart: kept 10 chars, "
                                      "dropped 20.");
    }
    void notice() {
        QFETCH(ContextCart::FileSnippetAddResult, result);
        QFETCH(PdfExtraction, extraction);
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, notice);
        // The limit is passed in as 16000 and appears in the texts as "16,000".
        QCOMPARE(PdfImportNotice::forAddition(result, extraction, name, 16000), notice);
    }

    void textPdfGoesIntoTheCartAndStartsRecipientDetection() {
        const QString path = pdfOf(QStringLiteral("referral.pdf"), {PdfPage::withText("Dear Doctor, thank you"),
                                                                    PdfPage::withText("Kind regards, Dr Lee")});
        QVERIFY(m_import->start(path, [this](const std::optional<QString>& notice) { m_notice = notice; }));
        // Status and stop function are in the session as soon as start() returns, before the event
        // loop has run.
        QCOMPARE(m_session->pdfImportStatus(), std::optional<QString>("Extracting text from referral.pdf\u2026"));
        QVERIFY(bool(m_session->pdfImportCancel()));
        // A second start is refused while the first file is being read, even for the same path.
        QVERIFY(!m_import->start(path, [](const std::optional<QString>&) {}));
        QTRY_VERIFY_WITH_TIMEOUT(m_notice.has_value(), 60000);

        // The callback has run but carries no notice: a file that went in whole from its text
        // layers needs none.
        QVERIFY(!m_notice->has_value());
        QCOMPARE(m_session->contextCart().size(), 1);
        const Snippet& snippet = m_session->contextCart().first();
        QCOMPARE(snippet.title, QStringLiteral("referral.pdf"));
        QCOMPARE(snippet.source, SnippetSource::pdf);
        QVERIFY(snippet.body.contains(QStringLiteral("Dear Doctor")));
        QVERIFY(snippet.body.contains(QStringLiteral("Dr Lee")));
        QCOMPARE(m_detectedDocuments.size(), 1);
        // The pages reach the detection as one text with a blank line between them, not page by
        // page.
        QVERIFY(m_detectedDocuments.first().contains(QStringLiteral("\n\n")));
        QVERIFY(!m_session->pdfImportStatus().has_value());
        // Both the status and the stop function must be gone at the end, or the window would go on
        // offering to stop an import that is over.
        QVERIFY(!m_session->pdfImportCancel());
        QVERIFY(!m_import->isRunning());
    }

    // Measures how long the GUI thread is held while a 1000-page file of 50 lines a page goes in.
    // A timer ticks every 5 ms, and the longest gap between two ticks is the longest time events
    // had to wait.
    void aLongFileIsReadAndCleanedOffTheGuiThread() {
        QList<QByteArray> lines;
        for (int line = 1; line <= 50; ++line)
            lines.append("Line " + QByteArray::number(line) +
                         " of the discharge summary: reviewed on the ward, stable.");
        const QString path = m_dir.filePath(QStringLiteral("summary.pdf"));
        QVERIFY(test::writeFile(path, test::manyPagesPdf(1000, lines)));
        // The longest the GUI thread goes without handling its events while the file goes in.
        QElapsedTimer sinceTick;
        qint64 longestStall = 0;
        QTimer ticks;
        // restart() returns the time since the last tick and starts counting anew in one step, so
        // no time falls between two measurements.
        connect(&ticks, &QTimer::timeout, this, [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
        ticks.start(5);
        sinceTick.start();
        importAndWait(path);
        // Counts the stretch after the last tick too, which would be missed if the thread was held
        // right up to the end.
        longestStall = std::max(longestStall, sinceTick.elapsed());
        QCOMPARE(m_session->contextCart().size(), 1);
        // The file is far longer than the cart takes, and when it is cut its beginning is kept.
        QVERIFY(m_session->contextCart().first().body.startsWith(QStringLiteral("Line 1 of the discharge summary")));
        // Cleaning the 2.7 million characters of the whole file holds the window for seconds; what is read
        // and cleaned off the GUI thread only needs adding.
        QVERIFY2(longestStall < 1000, qPrintable(QStringLiteral("the window was held for %1 ms").arg(longestStall)));
    }

    void scannedPdfIsRecognisedAndNoticed() {
        QStringList statuses;
        // Connected before the import starts, so that the first status is caught as well. Clearing
        // the status also reports a change of the field, which the check for a value leaves out.
        connect(m_session.get(), &SessionStore::fieldChanged, this, [&](SessionStore::Field field) {
            if (field == SessionStore::Field::pdfImportStatus && m_session->pdfImportStatus())
                statuses.append(*m_session->pdfImportStatus());
        });
        importAndWait(pdfOf(QStringLiteral("scan.pdf"),
                            {PdfPage::withText("Cover letter"), PdfPage::scanned("CARDIOLOGY REFERRAL")}));
        // Page 1 has a text layer and gets no status of its own. Page 2 has to be recognised, so
        // it is named, counted from 1 and over all pages of the file.
        QCOMPARE(statuses,
                 (QStringList{QStringLiteral("Extracting text from scan.pdf\u2026"),
                              QStringLiteral("Extracting text from scan.pdf\u2026 (reading scanned page 2 of 2)")}));
        QCOMPARE(*m_notice, std::optional<QString>("Added scan.pdf (OCR'd 1 scanned page)."));
        QCOMPARE(m_session->contextCart().size(), 1);
        QVERIFY(m_session->contextCart().first().body.contains(QStringLiteral("Cover letter")));
        QVERIFY(m_session->contextCart().first().body.contains(QStringLiteral("CARDIOLOGY")));
        QCOMPARE(m_detectedDocuments.size(), 1);
    }

    // Fills the cart to its limit with plain notes first. The file is still read, but the cart
    // refuses it, and text that did not go in must not reach the detection.
    void refusedFileStartsNoDetection() {
        for (int i = 0; i < ContextCart::cartSnippetLimit; ++i)
            QCOMPARE(m_cart->addSnippet(QStringLiteral("note %1").arg(i)).kind,
                     ContextCart::SnippetAddResult::Kind::added);
        importAndWait(pdfOf(QStringLiteral("sixth.pdf"), {PdfPage::withText("More text")}));
        QCOMPARE(*m_notice, std::optional<QString>("Cart is full (5 items max). Remove one to add sixth.pdf."));
        QCOMPARE(m_session->contextCart().size(), ContextCart::cartSnippetLimit);
        QVERIFY(m_detectedDocuments.isEmpty());
    }

    void lockedPdfIsReportedAndLogged() {
        const QString path = m_dir.filePath(QStringLiteral("locked.pdf"));
        QVERIFY(test::writeFile(path, test::lockedPdf()));
        importAndWait(path);
        QCOMPARE(*m_notice, std::optional<QString>("Couldn't read locked.pdf: The PDF is password-protected."));
        // The user sees a short reason, while the log gets an entry of its own that names the
        // file.
        QVERIFY(logHolds(QStringLiteral("PDF extract failed for locked.pdf: ")));
        QVERIFY(m_session->contextCart().isEmpty());
        QVERIFY(m_detectedDocuments.isEmpty());
        QVERIFY(!m_session->pdfImportStatus().has_value());
    }

    // Five scanned pages give the import enough work that it is not over when the stop arrives,
    // directly after the start.
    void stopLeavesTheCartAsItWas() {
        QList<PdfPage> pages;
        for (int i = 1; i <= 5; ++i)
            pages.append(PdfPage::scanned(QStringLiteral("SCANNED PAGE %1").arg(i)));
        const QString path = pdfOf(QStringLiteral("five.pdf"), pages);
        QVERIFY(m_import->start(path, [this](const std::optional<QString>& notice) { m_notice = notice; }));
        // The first pair of parentheses fetches the stop function from the session, the second
        // calls it.
        m_session->pdfImportCancel()();
        QTRY_VERIFY_WITH_TIMEOUT(m_notice.has_value(), 60000);
        QCOMPARE(*m_notice, std::optional<QString>("Cancelled importing five.pdf."));
        QVERIFY(m_session->contextCart().isEmpty());
        QVERIFY(m_detectedDocuments.isEmpty());
        QVERIFY(!m_session->pdfImportStatus().has_value());
        // A stop by the user is not an error, so it must not be logged as a failed extraction.
        QVERIFY(!logHolds(QStringLiteral("PDF extract failed")));
    }

    void stopEndsAPageThatNeverAsksWhetherToStop() {
        // 10,000 fills of the page through nested forms: the PDF library draws them for minutes without once
        // asking whether to stop.
        const QString path = m_dir.filePath(QStringLiteral("fills.pdf"));
        QVERIFY(test::writeFile(path, test::slowPagePdf(4)));
        QVERIFY(m_import->start(path, [this](const std::optional<QString>& notice) { m_notice = notice; }));
        // The page has no text layer: once the status says it is recognised, the page is being rendered.
        QTRY_VERIFY_WITH_TIMEOUT(m_session->pdfImportStatus() &&
                                     m_session->pdfImportStatus()->contains(QStringLiteral("scanned page 1 of 1")),
                                 60000);
        QTest::qWait(100); // into the page's drawing, which does not end of itself
        // Makes sure the page is still being drawn. If the import had already ended, the stop
        // below would prove nothing.
        QVERIFY(!m_notice.has_value());
        QElapsedTimer sinceStop;
        sinceStop.start();
        m_session->pdfImportCancel()();
        // Five seconds are far less than the minutes the drawing would take, so the stop can
        // succeed in time only by ending the work in the middle of the page.
        QTRY_VERIFY_WITH_TIMEOUT(m_notice.has_value(), 5000);
        qInfo("Stop took %lld ms", static_cast<long long>(sinceStop.elapsed()));
        QCOMPARE(*m_notice, std::optional<QString>("Cancelled importing fills.pdf."));
        QVERIFY(!m_session->pdfImportStatus().has_value());
    }

    void memoryTheApplicationTakesMeanwhileDoesNotCountAgainstTheImport() {
        QList<PdfPage> pages;
        for (int i = 1; i <= 3; ++i)
            pages.append(PdfPage::scanned(QStringLiteral("SCANNED PAGE %1").arg(i)));
        // Scanned pages make the import pass through the status that sets off the allocation
        // below.
        const QString path = pdfOf(QStringLiteral("scans.pdf"), pages);
        // What a language model takes when it loads while the file is read: more than the import's own bound.
        const qint64 elsewhere = PdfExtractor::Limits().memoryBytes + (qint64(128) << 20);
        // Memory from malloc has to go back through free, hence the deleter. It is held to the end
        // of the test and so throughout the import.
        std::unique_ptr<void, decltype(&std::free)> model(nullptr, &std::free);
        connect(m_session.get(), &SessionStore::fieldChanged, this, [&](SessionStore::Field field) {
            // Allocates once, when recognition of the first page is announced and the import is
            // well under way. The check for !model keeps later status changes from allocating
            // again.
            if (field == SessionStore::Field::pdfImportStatus && !model && m_session->pdfImportStatus() &&
                m_session->pdfImportStatus()->contains(QStringLiteral("scanned page 1 of 3")))
                model.reset(std::malloc(size_t(elsewhere)));
        });
        importAndWait(path);
        // Shows that the allocation took place. Without it the import would succeed under no extra
        // load and the test would say nothing.
        QVERIFY(model);
        // The pages' shared words go as a running header; the rest is in.
        QVERIFY2(m_notice->value_or(QString()).startsWith(QStringLiteral("Added scans.pdf (OCR'd 3 scanned pages)")),
                 qPrintable(m_notice->value_or(QString())));
    }

    // The reset comes while the file is being read. Its text belongs to the session before, so it
    // must reach neither the new cart nor the detection.
    void sessionResetDuringImportKeepsTheFileOutOfTheNextCart() {
        importAndWaitAfterReset(pdfOf(QStringLiteral("previous.pdf"), {PdfPage::withText("Previous patient")}));
        QCOMPARE(*m_notice, std::optional<QString>("Cancelled importing previous.pdf."));
        QVERIFY(m_session->contextCart().isEmpty());
        QVERIFY(m_detectedDocuments.isEmpty());
    }

    void aSecondFileWhileOneImportsIsRefusedWithANotice() {
        const QString first = pdfOf(QStringLiteral("referral.pdf"), {PdfPage::withText("Dear Doctor")});
        const QString second = pdfOf(QStringLiteral("results.pdf"), {PdfPage::withText("Hb 130")});
        QVERIFY(m_import->start(first, [this](const std::optional<QString>& notice) { m_notice = notice; }));
        std::optional<std::optional<QString>> refused;
        // The refused call gets its notice through its own callback and before start() returns, as
        // it is checked without running the event loop. The first callback is not touched.
        QVERIFY(!m_import->start(second, [&refused](const std::optional<QString>& notice) { refused = notice; }));
        QVERIFY(refused.has_value());
        QCOMPARE(*refused,
                 std::optional<QString>("Still importing referral.pdf. Add results.pdf when it has finished."));
        QTRY_VERIFY_WITH_TIMEOUT(m_notice.has_value(), 60000);
        // The refused file is not queued either: after the first one ends the cart holds that one
        // alone.
        QCOMPARE(m_session->contextCart().size(), 1);
        QCOMPARE(m_session->contextCart().first().title, QStringLiteral("referral.pdf"));
    }

    // The five scanned pages keep the first import busy when the reset comes, so its end overlaps
    // with the second import. Each import has its own callback, which keeps the two results apart.
    void aFileChosenRightAfterAResetIsImported() {
        QList<PdfPage> pages;
        for (int i = 1; i <= 5; ++i)
            pages.append(PdfPage::scanned(QStringLiteral("SCANNED PAGE %1").arg(i)));
        QVERIFY(m_import->start(pdfOf(QStringLiteral("previous.pdf"), pages),
                                [this](const std::optional<QString>& notice) { m_notice = notice; }));
        QVERIFY(m_session->resetSession());
        std::optional<std::optional<QString>> next;
        // The reset frees the import for a new file at once, although the previous one has not
        // reported its end yet.
        QVERIFY(m_import->start(pdfOf(QStringLiteral("next.pdf"), {PdfPage::withText("Next patient")}),
                                [&next](const std::optional<QString>& notice) { next = notice; }));
        QCOMPARE(m_session->pdfImportStatus(), std::optional<QString>("Extracting text from next.pdf\u2026"));
        // Waits for both callbacks, in whichever order they come, so that the checks below also
        // cover what the late end of the old import does.
        QTRY_VERIFY_WITH_TIMEOUT(next.has_value() && m_notice.has_value(), 60000);
        QCOMPARE(*m_notice, std::optional<QString>("Cancelled importing previous.pdf."));
        QCOMPARE(*next, std::optional<QString>());
        // The cancelled file adds nothing, and its end does not throw out the new one.
        QCOMPARE(m_session->contextCart().size(), 1);
        QCOMPARE(m_session->contextCart().first().title, QStringLiteral("next.pdf"));
        QVERIFY(!m_session->pdfImportStatus().has_value());
        QVERIFY(!m_import->isRunning());
    }

private:
    // Like importAndWait, but resets the session between the start and the wait, with no turn of
    // the event loop in between.
    void importAndWaitAfterReset(const QString& path) {
        QVERIFY(m_import->start(path, [this](const std::optional<QString>& notice) { m_notice = notice; }));
        QVERIFY(m_session->resetSession());
        // The reset clears the status itself, before the cancelled import has called back.
        QVERIFY(!m_session->pdfImportStatus().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(m_notice.has_value(), 60000);
    }
};

QTEST_MAIN(TestPdfImport)
#include "TestPdfImport.moc"
