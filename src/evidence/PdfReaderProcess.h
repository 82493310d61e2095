// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "evidence/PdfExtraction.h"
#include "evidence/PdfExtractor.h"

#include <QObject>
#include <QString>

#include <functional>

namespace vantrel {

/**
 * Reads a PDF as PdfExtractor does, in a process of its own (the reader, vantrel-pdf-reader), so that the
 * reading is bounded from outside where the PDF library gives it no chance to stop:
 * - a cancel kills the reader at once, whatever it is drawing;
 * - the reader's address space is capped (addressSpaceBytes()), and its heap bound counts its own heap only,
 *   not what the application holds meanwhile (a language model, say);
 * - a text layer or rendering that goes on past Limits::pageSeconds is killed and fails as too large.
 *
 * GUI thread (or any thread with an event loop).
 */
class PdfReaderProcess {
public:
    struct Outcome {
        /// As PdfExtractor::extract() gives it, or a cancellation, or readerFailedMessage().
        Result<PdfExtraction> result = Error::failure(QString());
        /// The reader's peak resident memory: as it reported it at the end, or as read before it was killed;
        /// 0 when not known.
        qint64 peakMemoryKb = 0;
    };
    using Done = std::function<void(Outcome)>;

    static QString readerFailedMessage() { return QStringLiteral("The PDF reader stopped before it finished."); }

    /**
     * Starts reading `filePath` with `options`, whose `progress` and `stepStarted` are then called on
     * `context`'s thread. `done` is called once on `context`'s thread, also after `token` is cancelled (with
     * the cancellation, once the reader has gone), but not when `context` is destroyed first: the reader is
     * then killed.
     */
    static void start(QObject* context, const QString& filePath, const PdfExtractor::Options& options,
                      const CancelToken& token, Done done);

    /// The address space the reader may take with `limits`: the heap bound, the rendered page (four bytes a
    /// pixel, twice over while it is made opaque) and room for the program and its libraries.
    static qint64 addressSpaceBytes(const PdfExtractor::Limits& limits);

    /// Where the reader is: beside the application, else in ../libexec/vantrel, else (builds run from the
    /// source tree) where the build put it; empty when none is there.
    static QString readerPath();
};

} // namespace vantrel
