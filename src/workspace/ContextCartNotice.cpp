// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ContextCartNotice.h"

#include <QLocale>

namespace vantrel {

namespace {

// Words the notice shown after a file was offered to the context cart. forFile() picks a sentence
// by outcome; the added and clipped outcomes share an opening built from the file name and the two
// suffix helpers, which return nothing for counts below 1.
QString grouped(qint64 count) { return QLocale().toString(count); }

QString ocrSuffix(qint64 pagesOCRed) {
    if (pagesOCRed < 1)
        return {};
    return QStringLiteral(" (OCR'd %1 scanned page%2)").arg(pagesOCRed).arg(pagesOCRed == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString ContextCartNotice::cleanupSuffix(qint64 removedCharacters) {
    if (removedCharacters < 1)
        return {};
    return QStringLiteral(", removed %1 characters of page headers and paperwork").arg(grouped(removedCharacters));
}

std::optional<QString> ContextCartNotice::forFile(const SessionStore::FileSnippetAddResult& result,
                                                  const PageCounts& pages, const QString& fileName,
                                                  qint64 characterLimit) {
    using Kind = SessionStore::FileSnippetAddResult::Kind;
    // With two pages OCR'd and 1200 characters removed from scan.pdf, an English locale gives
    // "Added scan.pdf (OCR'd 2 scanned pages), removed 1,200 characters of page headers and
    // paperwork".
    const QString added = QStringLiteral("Added ") + fileName + ocrSuffix(pages.pagesOCRed) +
                          cleanupSuffix(result.removedCharacters);
    switch (result.kind) {
    case Kind::added:
        if (pages.pagesOCRed < 1 && result.removedCharacters < 1)
            return std::nullopt;
        return added + QLatin1Char('.');
    case Kind::clipped:
        // arg() applies to the literal alone, not to `added`, so a percent sign in the file name
        // is left as it is.
        return added + QStringLiteral(", truncated to fit the %1-character cart: kept %2 chars, dropped %3.")
                           .arg(grouped(characterLimit), grouped(result.keptCharacters), grouped(result.droppedCharacters));
    case Kind::atCharacterLimit:
        return QStringLiteral("Cart is already at the %1-character limit \u2014 no room for %2.")
            .arg(grouped(characterLimit), fileName);
    case Kind::cartFull:
        // The file name goes in last, so nothing in it can be taken for a placeholder by a later
        // arg().
        return QStringLiteral("Cart is full (%1 items max). Remove one to add %2.")
            .arg(SessionStore::cartSnippetLimit)
            .arg(fileName);
    case Kind::nothingToAdd:
        // Needs a known page count: four pages without a text layer get the OCR wording, while a
        // count of 0 falls through to the plain sentence.
        if (pages.pageCount > 0 && pages.pagesWithTextLayer == 0)
            return QStringLiteral("No text found in %1 even after OCR \u2014 the scan may be too low-quality to read.")
                .arg(fileName);
        return QStringLiteral("No selectable text found in %1.").arg(fileName);
    }
    Q_UNREACHABLE();
}

} // namespace vantrel
