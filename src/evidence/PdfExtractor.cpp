// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/PdfExtractor.h"

#include "evidence/TextRecognizer.h"

#include <QImage>
#include <QPainter>
#include <QVariant>

#include <poppler-qt6.h>

#include <cmath>
#include <mutex>

namespace vantrel {

namespace {

/// The PDF library reports parse errors through a debug hook, with the file's path in them; a path can name
/// the patient, so nothing of it may reach the journal.
void silencePdfLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
}

/// The page on opaque white at `dpi`; a null image when it cannot be rendered.
QImage renderPage(const Poppler::Page& page, double dpi) {
    const QSize pixels = PdfExtractor::renderedPixelSize(page.pageSizeF(), dpi);
    if (pixels.isEmpty())
        return {};
    // The size is asked for explicitly so that the rounding is ours, not the renderer's.
    QImage image = page.renderToImage(dpi, dpi, 0, 0, pixels.width(), pixels.height());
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

} // namespace

QSize PdfExtractor::renderedPixelSize(const QSizeF& points, double dpi) {
    const double scale = dpi / 72.0;
    const long width = std::lround(points.width() * scale);
    const long height = std::lround(points.height() * scale);
    if (width <= 0 || height <= 0)
        return {};
    return {int(width), int(height)};
}

Result<PdfExtraction> PdfExtractor::extract(const QString& filePath, const Options& options, const CancelToken& token) {
    silencePdfLibrary();
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(filePath);
    if (!document)
        return Error::failure(cannotOpenMessage(), QStringLiteral("the PDF library could not load the file"));
    if (document->isLocked())
        return Error::failure(encryptedMessage(), QStringLiteral("the document is locked by a password"));
    document->setPaperColor(Qt::white);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);

    PdfExtraction extraction;
    extraction.pageCount = document->numPages();
    TextRecognizer recognizer;
    for (int index = 0; index < document->numPages(); ++index) {
        if (token.isCancelled())
            return Error::cancelled();
        const std::unique_ptr<Poppler::Page> page = document->page(index);
        if (!page)
            continue;
        const QString layer = page->text(QRectF()).trimmed();
        if (!layer.isEmpty()) {
            extraction.pages.append(layer);
            ++extraction.pagesWithTextLayer;
            continue;
        }
        if (!options.ocrFallback)
            continue;
        if (options.progress)
            options.progress(index + 1, extraction.pageCount);
        const QImage image = renderPage(*page, options.dpi);
        if (image.isNull())
            continue;
        if (token.isCancelled())
            return Error::cancelled();
        // A page the engine cannot read counts as a page without text; the rest of the file still goes in.
        const Result<QString> recognised = recognizer.recognize(image, int(std::lround(options.dpi)));
        const QString text = recognised ? recognised.value().trimmed() : QString();
        if (!text.isEmpty()) {
            extraction.pages.append(text);
            ++extraction.pagesOCRed;
        }
    }
    extraction.text = extraction.pages.join(QStringLiteral("\n\n"));
    return extraction;
}

} // namespace vantrel
