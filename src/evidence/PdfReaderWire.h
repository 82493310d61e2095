// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "evidence/PdfExtraction.h"
#include "evidence/PdfExtractor.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <optional>
#include <variant>

/**
 * What the PDF reader process (vantrel-pdf-reader) and the application say to each other over its standard
 * input and output: one request in, then messages out, each a length-prefixed frame. The file's path goes
 * through the pipe, not the command line, which other local users can read.
 */
namespace vantrel::PdfReaderWire {

struct Request {
    QString filePath;
    bool ocrFallback = true;
    double dpi = 220;
    PdfExtractor::Limits limits;
};

/// A step of a page started (PdfExtractor::Options::stepStarted).
struct StepStarted {
    PdfExtractor::Step step = PdfExtractor::Step::textLayer;
};

/// A scanned page is about to be recognised (PdfExtractor::Options::progress).
struct Progress {
    qint64 page = 0;
    qint64 pageCount = 0;
};

/// The last message: the extraction or its failure, and the reader's peak resident memory.
struct Finished {
    Result<PdfExtraction> result = Error::failure(QString());
    qint64 peakMemoryKb = 0;
};

using Message = std::variant<StepStarted, Progress, Finished>;

/// Writes one frame; false when the device does not take all of it.
bool write(QIODevice& device, const Request& request);
bool write(QIODevice& device, const Message& message);

/// Reads one whole frame from what `device` holds; nullopt when it holds only part of one (nothing is
/// consumed then) or, with `malformed` set, when the frame does not decode.
std::optional<Request> readRequest(QIODevice& device, bool& malformed);
std::optional<Message> readMessage(QIODevice& device, bool& malformed);

} // namespace vantrel::PdfReaderWire
