// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/PdfExtractor.h"

#include "evidence/TextRecognizer.h"

#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QVariant>

#include <chrono>
#include <climits>
#include <cmath>
#include <malloc.h>
#include <mutex>
#include <new>
#include <poppler-qt6.h>

namespace vantrel {

namespace {

/// The PDF library reports parse errors through a debug hook, with the file's path in them; a path can name
/// the patient, so nothing of it may reach the journal.
void silencePdfLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
}

qint64 heapInUse() {
    const struct mallinfo2 heap = mallinfo2();
    return qint64(heap.uordblks + heap.hblkhd);
}

/**
 * Asked by the PDF library every few drawing operations while it reads a text layer or renders a page, and by
 * the extraction between its steps: stop once the import is cancelled, the heap has grown past the bound
 * since the guard was made, or the page being read has taken too long. Once it says stop it keeps saying so,
 * which also ends the forms the library is inside of.
 */
class ReadingGuard {
public:
    enum class Stop { none, cancelled, memory, time };

    ReadingGuard(const CancelToken& token, const PdfExtractor::Limits& limits)
        : m_token(token), m_limits(limits), m_baseline(heapInUse()) {}

    /// Starts the clock of one page's text layer or rendering.
    void startPage() { m_pageStarted = std::chrono::steady_clock::now(); }

    Stop check() {
        if (m_stop == Stop::none && m_token.isCancelled())
            m_stop = Stop::cancelled;
        if (m_stop == Stop::none && heapInUse() - m_baseline > m_limits.memoryBytes)
            m_stop = Stop::memory;
        if (m_stop == Stop::none &&
            std::chrono::steady_clock::now() - m_pageStarted > std::chrono::seconds(m_limits.pageSeconds))
            m_stop = Stop::time;
        return m_stop;
    }

    QVariant closure() { return QVariant::fromValue(static_cast<void*>(this)); }

    static bool shouldAbort(const QVariant& closure) {
        return static_cast<ReadingGuard*>(closure.value<void*>())->poll() != Stop::none;
    }

private:
    // Measuring the heap walks the allocator's free lists: every few milliseconds is enough.
    static constexpr std::chrono::milliseconds measuringInterval{5};

    Stop poll() {
        if (m_stop != Stop::none || m_token.isCancelled())
            return check();
        const auto now = std::chrono::steady_clock::now();
        if (now - m_measured < measuringInterval)
            return Stop::none;
        m_measured = now;
        return check();
    }

    CancelToken m_token;
    const PdfExtractor::Limits& m_limits;
    qint64 m_baseline;
    Stop m_stop = Stop::none;
    std::chrono::steady_clock::time_point m_measured = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_pageStarted = m_measured;
};

Error tooLarge(const QString& limit, const QString& detail) {
    return Error::failure(PdfExtractor::tooLargeMessage(limit), detail);
}

Error memoryBound(const PdfExtractor::Limits& limits, const QString& detail) {
    return tooLarge(
        QStringLiteral("reading it needs more than %1 MB of memory").arg(QLocale().toString(limits.memoryBytes >> 20)),
        detail);
}

/// The failure a guard's stop stands for.
Error stopped(ReadingGuard::Stop stop, const PdfExtractor::Limits& limits) {
    if (stop == ReadingGuard::Stop::cancelled)
        return Error::cancelled();
    if (stop == ReadingGuard::Stop::time)
        return tooLarge(PdfExtractor::pageTimeLimit(limits.pageSeconds), QStringLiteral("page time bound"));
    return memoryBound(limits, QStringLiteral("the heap grew past the bound while a page was read"));
}

/// The page's text layer in reading order, a line feed after each line, cut after `room` characters; empty
/// when the guard stopped the reading.
QString readTextLayer(const Poppler::Page& page, ReadingGuard& guard, qint64 room) {
    const std::vector<std::unique_ptr<Poppler::TextBox>> words =
        page.textList(Poppler::Page::Rotate0, &ReadingGuard::shouldAbort, guard.closure());
    QString text;
    for (const std::unique_ptr<Poppler::TextBox>& word : words) {
        if (text.size() >= room)
            break;
        text += word->text();
        if (!word->nextWord())
            text += QLatin1Char('\n');
        else if (word->hasSpaceAfter())
            text += QLatin1Char(' ');
    }
    return text.left(qsizetype(room)).trimmed();
}

/// The page on opaque white at `dpi`; a null image when it cannot be rendered.
QImage renderPage(const Poppler::Page& page, double dpi, ReadingGuard& guard) {
    const QSize pixels = PdfExtractor::renderedPixelSize(page.pageSizeF(), dpi);
    if (pixels.isEmpty())
        return {};
    // The size is asked for explicitly so that the rounding is ours, not the renderer's.
    QImage image = page.renderToImage(dpi, dpi, 0, 0, pixels.width(), pixels.height(), Poppler::Page::Rotate0, nullptr,
                                      nullptr, &ReadingGuard::shouldAbort, guard.closure());
    if (image.isNull())
        return {};
    if (!image.hasAlphaChannel())
        return image;
    // A renderer that leaves the paper transparent still gives white paper and no alpha channel.
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    painter.end();
    return opaque;
}

/// The blank line that joins pages.
constexpr qint64 pageSeparator = 2;

/// Appends a page's trimmed text, cut to what the limit leaves of the joined text; false once it is reached.
bool keep(PdfExtraction& extraction, qint64& kept, const QString& text, qint64 limit) {
    const qint64 separator = extraction.pages.isEmpty() ? 0 : pageSeparator;
    const QString page = text.left(qsizetype(std::max<qint64>(0, limit - kept - separator))).trimmed();
    if (!page.isEmpty()) {
        extraction.pages.append(page);
        kept += separator + page.size();
    }
    return kept + pageSeparator < limit;
}

Result<PdfExtraction> extractPages(const QString& filePath, const PdfExtractor::Options& options,
                                   const CancelToken& token) {
    silencePdfLibrary();
    const PdfExtractor::Limits& limits = options.limits;
    ReadingGuard guard(token, limits);
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(filePath);
    if (!document)
        return Error::failure(PdfExtractor::cannotOpenMessage(),
                              QStringLiteral("the PDF library could not load the file"));
    if (document->isLocked())
        return Error::failure(PdfExtractor::encryptedMessage(), QStringLiteral("the document is locked by a password"));
    if (document->numPages() > limits.pages)
        return tooLarge(QStringLiteral("it has more than %1 pages").arg(QLocale().toString(limits.pages)),
                        QStringLiteral("%1 pages").arg(document->numPages()));
    document->setPaperColor(Qt::white);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);

    PdfExtraction extraction;
    extraction.pageCount = document->numPages();
    qint64 kept = 0;
    TextRecognizer recognizer;
    for (int index = 0; index < document->numPages(); ++index) {
        guard.startPage();
        if (const ReadingGuard::Stop stop = guard.check(); stop != ReadingGuard::Stop::none)
            return stopped(stop, limits);
        const std::unique_ptr<Poppler::Page> page = document->page(index);
        if (!page)
            continue;
        if (options.stepStarted)
            options.stepStarted(PdfExtractor::Step::textLayer);
        const QString layer = readTextLayer(*page, guard, limits.characters - kept);
        if (const ReadingGuard::Stop stop = guard.check(); stop != ReadingGuard::Stop::none)
            return stopped(stop, limits);
        if (!layer.isEmpty()) {
            ++extraction.pagesWithTextLayer;
            if (!keep(extraction, kept, layer, limits.characters))
                break;
            continue;
        }
        if (!options.ocrFallback)
            continue;
        if (options.progress)
            options.progress(index + 1, extraction.pageCount);
        const double dpi = PdfExtractor::renderResolution(page->pageSizeF(), options.dpi, limits.pixels);
        guard.startPage();
        if (options.stepStarted)
            options.stepStarted(PdfExtractor::Step::rendering);
        const QImage image = renderPage(*page, dpi, guard);
        if (const ReadingGuard::Stop stop = guard.check(); stop != ReadingGuard::Stop::none)
            return stopped(stop, limits);
        if (image.isNull())
            continue;
        if (options.stepStarted)
            options.stepStarted(PdfExtractor::Step::recognition);
        // A page the engine cannot read counts as a page without text; the rest of the file still goes in.
        const Result<QString> recognised = recognizer.recognize(image, std::max(1, int(std::lround(dpi))));
        const QString text = recognised ? recognised.value().trimmed() : QString();
        if (!text.isEmpty()) {
            ++extraction.pagesOCRed;
            if (!keep(extraction, kept, text, limits.characters))
                break;
        }
    }
    extraction.text = extraction.pages.join(QStringLiteral("\n\n"));
    return extraction;
}

} // namespace

QSize PdfExtractor::renderedPixelSize(const QSizeF& points, double dpi) {
    const double scale = dpi / 72.0;
    const double width = std::round(points.width() * scale);
    const double height = std::round(points.height() * scale);
    if (!(width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX))
        return {};
    return {int(width), int(height)};
}

double PdfExtractor::renderResolution(const QSizeF& points, double dpi, qint64 maxPixels) {
    const double scale = dpi / 72.0;
    const double pixels = points.width() * scale * points.height() * scale;
    if (!(pixels > double(maxPixels)))
        return dpi;
    // Rounding each side may add half a pixel to it: step down until the rounded size fits.
    double lower = dpi * std::sqrt(double(maxPixels) / pixels);
    for (QSize size = renderedPixelSize(points, lower); qint64(size.width()) * size.height() > maxPixels;
         size = renderedPixelSize(points, lower))
        lower *= 0.99;
    return lower;
}

std::optional<Error> PdfExtractor::notRegularFile(const QString& filePath) {
    const QFileInfo file(filePath);
    if (!file.exists() || file.isFile())
        return std::nullopt;
    return Error::failure(notRegularFileMessage(), QStringLiteral("not a regular file"));
}

Result<PdfExtraction> PdfExtractor::extract(const QString& filePath, const Options& options,
                                            const CancelToken& token) noexcept {
    if (std::optional<Error> special = notRegularFile(filePath))
        return *special;
    try {
        return extractPages(filePath, options, token);
    } catch (const std::bad_alloc&) {
        return memoryBound(options.limits, QStringLiteral("out of memory"));
    } catch (const std::exception& exception) {
        return Error::failure(
            cannotOpenMessage(),
            QStringLiteral("the PDF library failed: %1").arg(QString::fromLocal8Bit(exception.what())));
    } catch (...) {
        return Error::failure(cannotOpenMessage(), QStringLiteral("the PDF library failed"));
    }
}

} // namespace vantrel
