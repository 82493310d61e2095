// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes, as a PDF file, to the extractor's text-layer path (no page is rendered) under small
// bounds, and holds it to what the import relies on: it returns rather than crashing or throwing; a reading
// keeps at most the character bound, its text is its pages joined with blank lines, every kept page came from
// a text layer and the page count is within the bound; a failure is one of the extractor's sentences.

#include "evidence/PdfExtractor.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input lives in memory under a path of its own: nothing is left behind on disk.
    static const int file = memfd_create("fuzz-pdf", 0);
    static const QString path = QStringLiteral("/proc/self/fd/%1").arg(file);
    if (file < 0 || ftruncate(file, 0) != 0 || pwrite(file, data, size, 0) != ssize_t(size))
        std::abort();
    vantrel::PdfExtractor::Options options;
    options.ocrFallback = false;
    options.limits.pages = 50;
    options.limits.characters = 4000;
    options.limits.pageSeconds = 2;
    const vantrel::Result<vantrel::PdfExtraction> result =
        vantrel::PdfExtractor::extract(path, options, vantrel::CancelToken());
    if (!result.ok()) {
        const QString message = result.error().message;
        if (message != vantrel::PdfExtractor::cannotOpenMessage() &&
            message != vantrel::PdfExtractor::encryptedMessage() &&
            !message.startsWith(vantrel::PdfExtractor::tooLargeMessage(QString()).chopped(1)))
            std::abort();
        return 0;
    }
    const vantrel::PdfExtraction& extraction = result.value();
    if (extraction.text.size() > options.limits.characters ||
        extraction.text != extraction.pages.join(QStringLiteral("\n\n")) || extraction.pagesOCRed != 0 ||
        extraction.pagesWithTextLayer != extraction.pages.size() || extraction.pageCount > options.limits.pages)
        std::abort();
    for (const QString& page : extraction.pages)
        if (page.isEmpty() || page != page.trimmed())
            std::abort();
    return 0;
}
