// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "evidence/PdfExtraction.h"

#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>

namespace vantrel {

/**
 * Reads the text of a PDF file page by page: the text layer where a page has one, else (with `ocrFallback`)
 * the text recognised in the page rendered on white. A born-digital PDF is never rendered.
 *
 * Blocking: call it off the GUI thread. Cancellation is checked before each page and between rendering and
 * recognising one, never in the middle of a recognition; a cancelled extraction fails with a cancellation.
 */
class PdfExtractor {
public:
    struct Options {
        bool ocrFallback = true;
        /// Called on the extracting thread with the number (from 1) of the page about to be recognised and the
        /// page count.
        std::function<void(qint64 page, qint64 pageCount)> progress;
        double dpi = 220; ///< resolution of the images that are recognised
    };

    static QString cannotOpenMessage() { return QStringLiteral("The file could not be opened as a PDF."); }
    static QString encryptedMessage() { return QStringLiteral("The PDF is password-protected."); }

    /// The extraction, or an Error whose message is cannotOpenMessage() or encryptedMessage() (with a
    /// diagnostic detail), or a cancellation. A PDF that is encrypted but opens without a password is read.
    static Result<PdfExtraction> extract(const QString& filePath, const Options& options, const CancelToken& token);

    /// Pixels of a page of `points` (1/72 inch) rendered at `dpi`, each side rounded to the nearest whole
    /// number, halves away from zero; an empty size when a side would be 0 or less.
    static QSize renderedPixelSize(const QSizeF& points, double dpi);
};

} // namespace vantrel
