// SPDX-License-Identifier: GPL-3.0-or-later
// What a clinician waits for when a document goes into the context cart: the clean-up of a long pasted report,
// a keystroke into the cart's draft that holds it, and the time per page of reading a PDF's text layer and of
// recognising a scanned page.

#include "Typing.h"
#include "core/Settings.h"
#include "evidence/ContextCart.h"
#include "evidence/ContextCleanup.h"
#include "evidence/PdfExtractor.h"
#include "evidence/ui/ContextCartPanel.h"
#include "session/SessionStore.h"
#include "support/PdfFixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>

using namespace vantrel;
using test::PdfPage;

namespace {

/// A pathology-style page: letterhead, results with units, a medication chart, footers and a page number.
QString reportPage(int page, int pages) {
    QString text =
        QStringLiteral("Harbour Pathology Laboratory   Report for ward 4B   Page %1 of %2\n").arg(page).arg(pages);
    // The reference grows with the page, 26-10001 on page 1 and 26-10200 on page 200, so no two
    // pages of a report are identical.
    text += QStringLiteral("Printed 12/03/2026 09:41   Lab ref 26-%1\n\n").arg(10000 + page);
    for (int line = 0; line < 12; ++line)
        text += QStringLiteral("Sodium %1 mmol/L   Potassium 4.%2 mmol/L   Haemoglobin 13%3 g/L\n")
                    .arg(135 + line % 6)
                    .arg(line % 9)
                    .arg(line % 10);
    text += QStringLiteral("12/03 0800 G\n12/03 1400 W\nMetformin 500 mg twice daily with meals\n");
    text +=
        QStringLiteral("Clinical notes: reviewed on the ward round, patient comfortable, plan unchanged for day %1.\n")
            .arg(page);
    text += QStringLiteral("This report is confidential and intended for the addressee only.\n");
    text += QStringLiteral("NATA accredited laboratory 1234   Results relate only to the sample tested\n");
    text += QStringLiteral("----------------------------------------\n%1/%2\n").arg(page).arg(pages);
    return text;
}

// Reads the timer without stopping it, so call it before any other work. `count` must not be zero;
// 2 s over 50 pages gives 40 ms.
double millisecondsPer(const QElapsedTimer& timer, qint64 count) {
    return double(timer.nsecsElapsed()) / 1e6 / double(count);
}

bool previewCurrent(const ContextCartPanel& panel) {
    return panel.previewState() == ContextCartPanel::PreviewState::current;
}

/// Types into the cart's draft holding `report`: key press to the end of the queued updates it causes, and
/// from the last keystroke until the preview shows the typed draft.
void typeIntoDraft(const QString& report) {
    // Each object here is built on the ones above it, and they are destroyed in reverse, so keep
    // this order: the panel goes first and the folder last.
    QTemporaryDir folder;
    Settings settings(folder.filePath(QStringLiteral("settings.conf")));
    SessionStore session(settings);
    ContextCart cart(session);
    ContextCartPanel panel(cart, std::nullopt);
    panel.show();
    QPlainTextEdit* editor = panel.draftEditor();
    editor->setPlainText(report);
    // Waits until the preview has caught up with the loaded report, so that this work is not
    // charged to the first keystrokes. There is no time limit: a preview that never became current
    // would hang the bench.
    while (!previewCurrent(panel))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // setPlainText leaves the cursor at the start of the text.
    editor->moveCursor(QTextCursor::End);

    constexpr int keystrokes = 50;
    // processEvents without a wait flag handles what is pending and returns, so a timer due later
    // is not waited for.
    const bench::Figures figures = bench::typing(*editor, keystrokes, [] { QApplication::processEvents(); });
    // Started only after the typing has returned, so the keystrokes' own time stays out of the
    // settling figure.
    QElapsedTimer settling;
    settling.start();
    while (!previewCurrent(panel))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("keystroke in the cart's draft holding that report (%d keys): median %.2f ms, 90th %.2f ms, "
                "worst %.2f ms; preview current %.0f ms after the last key\n",
                keystrokes, figures.median, figures.ninetieth, figures.worst, bench::millisecondsSince(settling));
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin while it is constructed. The
    // bench then runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    constexpr int reportPages = 200;
    QStringList pages;
    for (int page = 1; page <= reportPages; ++page)
        pages.append(reportPage(page, reportPages));
    const QString pasted = pages.join(QLatin1Char('\n'));
    // A form feed marks each page break here, where the pasted text has a newline. Both separators
    // are one character, so the two inputs are equally long and their kept counts compare
    // directly.
    const QString imported = pages.join(QChar(0x000C));
    ContextCleanup::protectedDrugTerms(); // built once per process; not part of a paste
    QElapsedTimer timer;
    timer.start();
    const ContextCleanup::Result pastedResult = ContextCleanup::clean(pasted);
    const double pastedMs = millisecondsPer(timer, 1);
    // Without the restart the second figure would include the first clean-up.
    timer.restart();
    const ContextCleanup::Result importedResult = ContextCleanup::clean(imported);
    const double importedMs = millisecondsPer(timer, 1);
    std::printf("clean-up of a %d-page pasted report (%lld characters): %.1f ms, %lld characters kept\n", reportPages,
                static_cast<long long>(pastedResult.originalCharacters), pastedMs,
                static_cast<long long>(pastedResult.cleanedCharacters));
    std::printf("clean-up of the same report as %d PDF pages: %.1f ms, %lld characters kept\n", reportPages, importedMs,
                static_cast<long long>(importedResult.cleanedCharacters));
    typeIntoDraft(pasted);

    // Deletes both PDFs when main returns, also on the error paths.
    QTemporaryDir dir;
    constexpr int textPages = 50;
    QList<PdfPage> born;
    for (int page = 1; page <= textPages; ++page)
        born.append(PdfPage::withText(reportPage(page, textPages)));
    const QString textPdf = dir.filePath(QStringLiteral("text.pdf"));
    constexpr int scannedPages = 3;
    QList<PdfPage> scans;
    for (int page = 1; page <= scannedPages; ++page)
        scans.append(PdfPage::scanned(reportPage(page, scannedPages)));
    const QString scanPdf = dir.filePath(QStringLiteral("scan.pdf"));
    if (!test::writePdf(textPdf, born) || !test::writePdf(scanPdf, scans)) {
        std::fprintf(stderr, "could not write the benchmark PDFs\n");
        return 1;
    }

    // Restarted after the PDFs are written, so making them is not timed.
    timer.restart();
    const Result<PdfExtraction> text = PdfExtractor::extract(textPdf, {}, CancelToken());
    // An average over the whole call: any cost paid once per file is spread over 50 pages here,
    // but over only 3 for the scans.
    const double textMs = millisecondsPer(timer, textPages);
    timer.restart();
    const Result<PdfExtraction> scanned = PdfExtractor::extract(scanPdf, {}, CancelToken());
    const double scanMs = millisecondsPer(timer, scannedPages);
    // The ok() tests come first, so value() is read only from successful results. The page counts
    // then confirm that every page took the intended route; a text page that was recognised
    // instead would make the average meaningless.
    if (!text.ok() || !scanned.ok() || text.value().pagesWithTextLayer != textPages ||
        scanned.value().pagesOCRed != scannedPages) {
        std::fprintf(stderr, "extraction failed\n");
        return 1;
    }
    std::printf("PDF text layer: %.1f ms per page (%d pages)\n", textMs, textPages);
    std::printf("PDF scanned page, rendered at 220 dpi and recognised: %.0f ms per page (%d pages)\n", scanMs,
                scannedPages);
    // Success means that everything ran; no timing is held to a limit.
    return 0;
}
