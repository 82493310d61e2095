// SPDX-License-Identifier: GPL-3.0-or-later
// The PDF reader: reads one PDF as an import does, in a process of its own that the application bounds and
// can kill (PdfReaderProcess). It takes one request on standard input and answers on standard output
// (PdfReaderWire); nothing of the file reaches standard error.

#include "evidence/PdfExtractor.h"
#include "evidence/PdfReaderWire.h"

#include <QBuffer>
#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

using namespace vantrel;

namespace {

qint64 peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main() {
    // Qt's own warnings could quote the file.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QFile input;
    QFile output;
    // By descriptor, not through the C library's buffer: each message goes out as it is written.
    if (!input.open(STDIN_FILENO, QIODevice::ReadOnly) ||
        !output.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 2;
    // The application writes the request and closes the pipe.
    QByteArray bytes = input.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    bool malformed = false;
    const std::optional<PdfReaderWire::Request> asked = PdfReaderWire::readRequest(buffer, malformed);
    if (!asked)
        return 2;

    PdfExtractor::Options options;
    options.ocrFallback = asked->ocrFallback;
    options.dpi = asked->dpi;
    options.limits = asked->limits;
    options.stepStarted = [&output](PdfExtractor::Step step) {
        PdfReaderWire::write(output, PdfReaderWire::StepStarted{step});
    };
    options.progress = [&output](qint64 page, qint64 pageCount) {
        PdfReaderWire::write(output, PdfReaderWire::Progress{page, pageCount});
    };
    // Stop kills this process: the reading itself is never cancelled from inside.
    Result<PdfExtraction> result = PdfExtractor::extract(asked->filePath, options, CancelToken());
    return PdfReaderWire::write(output, PdfReaderWire::Finished{std::move(result), peakResidentKb()}) ? 0 : 1;
}
