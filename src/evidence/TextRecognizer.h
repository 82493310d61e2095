// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QString>
#include <QStringList>

#include <memory>

class QImage;

namespace vantrel {

/**
 * Recognises printed text in a page image on this computer, with the OCR engine and its installed language
 * data (English: "eng"). The engine is loaded on the first recognition and kept for the next pages.
 *
 * Not thread-safe: use one instance from one thread at a time. A recognition runs to its end; callers check
 * for cancellation between pages.
 */
class TextRecognizer {
public:
    explicit TextRecognizer(QStringList languages = {QStringLiteral("eng")});
    ~TextRecognizer();
    TextRecognizer(const TextRecognizer&) = delete;
    TextRecognizer& operator=(const TextRecognizer&) = delete;

    /// The recognised lines, joined with line feeds (empty when the image holds no text). Fails when the
    /// engine or its language data cannot be loaded, or the image is empty. `dpi` is the image's resolution.
    Result<QString> recognize(const QImage& image, int dpi);

private:
    struct Engine;
    QStringList m_languages;
    std::unique_ptr<Engine> m_engine;
};

} // namespace vantrel
