// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/TextRecognizer.h"

#include <QImage>

#include <omp.h>
#include <tesseract/baseapi.h>

namespace vantrel {

struct TextRecognizer::Engine {
    tesseract::TessBaseAPI api;
    ~Engine() { api.End(); }
};

TextRecognizer::TextRecognizer(QStringList languages) : m_languages(std::move(languages)) {}

TextRecognizer::~TextRecognizer() = default;

Result<QString> TextRecognizer::recognize(const QImage& image, int dpi) {
    if (image.isNull())
        return Error::failure(QStringLiteral("There is no page image to read."), QStringLiteral("empty image"));
    if (!m_engine) {
        auto engine = std::make_unique<Engine>();
        // The engine's own diagnostics would go to standard error; they are not the user's business.
        engine->api.SetVariable("debug_file", "/dev/null");
        const QByteArray languages = m_languages.join(QLatin1Char('+')).toUtf8();
        if (engine->api.Init(nullptr, languages.constData(), tesseract::OEM_LSTM_ONLY) != 0) {
            // Debian ships each language's data as tesseract-ocr-<language>: the package names are the way out.
            QStringList packages;
            for (const QString& language : m_languages)
                packages.append(QStringLiteral("tesseract-ocr-") +
                                QString(language).replace(QLatin1Char('_'), QLatin1Char('-')));
            return Error::failure(
                QStringLiteral("The text recognition data is not installed (Debian package %1).")
                    .arg(packages.join(QStringLiteral(", "))),
                QStringLiteral("OCR engine could not load language data \"%1\"").arg(QString::fromUtf8(languages)));
        }
        engine->api.SetPageSegMode(tesseract::PSM_AUTO);
        m_engine = std::move(engine);
    }
    // The engine's parallel loops ask for several threads each; when the other cores are busy their spinning
    // workers slow a page from about a second to minutes. One page at a time on this thread is the fast way.
    omp_set_max_active_levels(0);
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    tesseract::TessBaseAPI& api = m_engine->api;
    api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    api.SetSourceResolution(dpi);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        return Error::failure(QStringLiteral("The page could not be read."), QStringLiteral("OCR recognition failed"));
    }
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    api.Clear();
    if (!text)
        return QString();
    // The engine ends paragraphs with blank lines; the cart wants the lines alone.
    QStringList lines = QString::fromUtf8(text.get()).split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    return lines.join(QLatin1Char('\n'));
}

} // namespace vantrel
