// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "evidence/PdfExtraction.h"

#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

/**
 * Reads the text of a PDF file page by page: the text layer where a page has one, else (with `ocrFallback`)
 * the text recognised in the page rendered on white. A born-digital PDF is never rendered.
 *
 * A file is outside input: what one import may take is bounded (Limits). Reading stops once enough text is
 * kept; a page is rendered at a lower resolution when it would take too many pixels; a file with too many
 * pages, a page that takes too long to read, or a reading that makes the heap grow past the bound fails with
 * tooLargeMessage().
 *
 * Blocking: call it off the GUI thread. Cancellation is checked before each page, while a text layer is read
 * and a page rendered (whenever the PDF library asks: every few operations that draw text or images, but not
 * within forms of a few path operations each), and between rendering and recognising a page, never in the
 * middle of a recognition; a cancelled extraction fails with a cancellation.
 */
class PdfExtractor {
public:
    struct Limits {
        qint64 pages = 2000;
        /// Reading stops once this many characters are kept; the page that reaches it is cut there.
        qint64 characters = 64000;
        /// A page rendered for recognition: about A3 at 220 dpi.
        qint64 pixels = 10'000'000;
        /// Growth of the process's heap while the file is read. The PDF library keeps no account of its own,
        /// so the heap stands in for it; other threads' allocations count too, which is why an import reads
        /// in a process of its own (PdfReaderProcess), where this is the import's memory alone.
        qint64 memoryBytes = qint64(512) << 20;
        /// Reading one page's text layer, or rendering it; an ordinary page takes milliseconds.
        int pageSeconds = 20;
    };

    /// What the reading of a page is doing; the first two are bounded by Limits::pageSeconds.
    enum class Step { textLayer, rendering, recognition };

    struct Options {
        bool ocrFallback = true;
        /// Called on the extracting thread with the number (from 1) of the page about to be recognised and the
        /// page count.
        std::function<void(qint64 page, qint64 pageCount)> progress;
        /// Called on the extracting thread as each step of a page starts, so that a watcher outside can bound
        /// a step the PDF library gives no chance to stop.
        std::function<void(Step step)> stepStarted;
        double dpi = 220; ///< resolution of the images that are recognised
        Limits limits;
    };

    static QString cannotOpenMessage() { return QStringLiteral("The file could not be opened as a PDF."); }
    static QString encryptedMessage() { return QStringLiteral("The PDF is password-protected."); }
    static QString notRegularFileMessage() {
        return QStringLiteral("It is not a regular file (a pipe, socket, device or folder), so it was not read.");
    }
    /// The failure for a `filePath` that exists but is no regular file (after links): opening a pipe would
    /// wait for a writer. None for a regular file and for a missing one (which fails to open).
    static std::optional<Error> notRegularFile(const QString& filePath);
    /// `limit` says which bound it passed, e.g. "it has more than 2,000 pages".
    static QString tooLargeMessage(const QString& limit) {
        return QStringLiteral("This PDF is too large to import: %1.").arg(limit);
    }

    /// The limit a page that reads too slowly passes, as tooLargeMessage() takes it.
    static QString pageTimeLimit(int pageSeconds) {
        return QStringLiteral("a page takes more than %1 seconds to read").arg(pageSeconds);
    }

    /// The extraction, or an Error whose message is notRegularFileMessage(), cannotOpenMessage(), encryptedMessage() or
    /// tooLargeMessage() (with a diagnostic detail), or a cancellation. A PDF that is encrypted but opens
    /// without a password is read. Throws nothing: running out of memory is the too-large failure.
    static Result<PdfExtraction> extract(const QString& filePath, const Options& options,
                                         const CancelToken& token) noexcept;

    /// Pixels of a page of `points` (1/72 inch) rendered at `dpi`, each side rounded to the nearest whole
    /// number, halves away from zero; an empty size when a side would be 0 or less, or is not a number.
    static QSize renderedPixelSize(const QSizeF& points, double dpi);

    /// `dpi`, or the lower resolution at which a page of `points` takes at most `maxPixels`.
    static double renderResolution(const QSizeF& points, double dpi, qint64 maxPixels);
};

} // namespace vantrel
