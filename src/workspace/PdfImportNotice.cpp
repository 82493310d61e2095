// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/PdfImportNotice.h"

#include <QLocale>

namespace vantrel::PdfImportNotice {

namespace {

// Words the outcome of a PDF import. forAddition() picks the sentence by the kind of the cart's
// result and completes the added and clipped notices with two suffixes, which are empty when no
// page went through OCR or nothing was removed. The other public notices cover an import that was
// cancelled, refused or failed. No state is kept; character counts are grouped by the default
// locale, while page and item counts are plain digits.
QString grouped(qint64 value) { return QLocale().toString(value); }

QString ocrSuffix(qint64 pagesOCRed) {
    if (pagesOCRed < 1)
        return {};
    // One page gives " (OCR'd 1 scanned page)" and three give " (OCR'd 3 scanned pages)"; the
    // leading space lets the suffix follow the file name directly.
    return QStringLiteral(" (OCR'd %1 scanned page%2)")
        .arg(QString::number(pagesOCRed), pagesOCRed == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString cleanupSuffix(qint64 removedCharacters) {
    if (removedCharacters < 1)
        return {};
    return QStringLiteral(", removed %1 characters of page headers and paperwork").arg(grouped(removedCharacters));
}

std::optional<QString> forAddition(const ContextCart::FileSnippetAddResult& result, const PdfExtraction& extraction,
                                   const QString& fileName, int limit) {
    using Kind = ContextCart::FileSnippetAddResult::Kind;
    // Every marker of a notice is filled in one pass, so that a file name holding "%2" takes no later value.
    const QString ocr = ocrSuffix(extraction.pagesOCRed);
    const QString cleanup = cleanupSuffix(result.removedCharacters);
    switch (result.kind) {
    case Kind::added:
        if (extraction.pagesOCRed < 1 && result.removedCharacters < 1)
            return std::nullopt;
        // With a.pdf, 2 OCR pages and 1500 removed characters, an English locale gives "Added
        // a.pdf (OCR'd 2 scanned pages), removed 1,500 characters of page headers and paperwork."
        return QStringLiteral("Added %1%2%3.").arg(fileName, ocr, cleanup);
    case Kind::clipped:
        return QStringLiteral("Added %1%2%3, truncated to fit the %4-character cart: kept %5 chars, dropped %6.")
            .arg(fileName, ocr, cleanup, grouped(limit), grouped(result.keptCharacters),
                 grouped(result.droppedCharacters));
    case Kind::atCharacterLimit:
        return QStringLiteral("Cart is already at the %1-character limit \u2014 no room for %2.")
            .arg(grouped(limit), fileName);
    case Kind::cartFull:
        return QStringLiteral("Cart is full (%1 items max). Remove one to add %2.")
            .arg(QString::number(ContextCart::cartSnippetLimit), fileName);
    case Kind::nothingToAdd:
        // Blames the scan only when the file has pages and none had a text layer; a page count of
        // 0 gets the general wording below.
        if (extraction.pageCount > 0 && extraction.pagesWithTextLayer == 0)
            return QStringLiteral("No text found in %1 even after OCR \u2014 the scan may be too low-quality to read.")
                .arg(fileName);
        return QStringLiteral("No selectable text found in %1.").arg(fileName);
    }
    Q_UNREACHABLE();
    return std::nullopt;
}

QString cancelled(const QString& fileName) { return QStringLiteral("Cancelled importing %1.").arg(fileName); }

QString busy(const QString& runningName, const QString& refusedName) {
    // Both names go into one arg() call, so a "%2" inside runningName stays literal.
    return QStringLiteral("Still importing %1. Add %2 when it has finished.").arg(runningName, refusedName);
}

QString failed(const QString& fileName, const QString& description) {
    return QStringLiteral("Couldn't read %1: %2").arg(fileName, description);
}

} // namespace vantrel::PdfImportNotice
