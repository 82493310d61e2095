// SPDX-License-Identifier: GPL-3.0-or-later
// What crafted PDF files of a few hundred bytes make one import cost: for each, read in the reader process as
// an import reads it, the outcome, the time and the reader's peak memory of reading it whole, and how long
// Stop takes to end it when pressed half a second in, or half a second into the rendering of a page that is
// rendered (with the peak memory until then).

#include "evidence/PdfReaderProcess.h"
#include "support/PdfFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>

using namespace vantrel;

namespace {

constexpr std::chrono::milliseconds stopAfter{500};

struct Fixture {
    const char* name;
    QByteArray bytes;
};

QString outcomeOf(const PdfReaderProcess::Outcome& outcome) {
    if (outcome.result.ok())
        return QStringLiteral("read, %1 characters kept").arg(outcome.result.value().text.size());
    return outcome.result.error().isCancellation() ? QStringLiteral("cancelled") : outcome.result.error().message;
}

/// Reads `path` in the reader, pressing Stop after `stopAfter` when `stop`, and prints what it took.
void measure(const QString& path, bool stop) {
    QEventLoop loop;
    CancelToken token;
    QElapsedTimer clock;
    clock.start();
    qint64 stoppedAt = -1;
    QTimer stopper;
    stopper.setSingleShot(true);
    QObject::connect(&stopper, &QTimer::timeout, &loop, [&] {
        stoppedAt = clock.elapsed();
        token.cancel();
    });
    PdfExtractor::Options options;
    if (stop) {
        stopper.start(stopAfter);
        // Where a page is rendered, Stop is pressed while it renders: the step the PDF library stops least.
        options.stepStarted = [&stopper](PdfExtractor::Step step) {
            if (step == PdfExtractor::Step::rendering && stopper.isActive())
                stopper.start(stopAfter);
        };
    }
    std::optional<PdfReaderProcess::Outcome> outcome;
    PdfReaderProcess::start(&loop, path, options, token, [&](PdfReaderProcess::Outcome answer) {
        outcome = std::move(answer);
        loop.quit();
    });
    loop.exec();
    const qint64 elapsed = clock.elapsed();
    const double peakMb = double(outcome->peakMemoryKb) / 1024;
    if (stop && stoppedAt < 0)
        std::printf("    Stop: the reading ended first, after %lld ms (%s), peak memory %.0f MB\n",
                    static_cast<long long>(elapsed), qPrintable(outcomeOf(*outcome)), peakMb);
    else if (stop)
        std::printf("    Stop: ended %lld ms after it was pressed (%s), peak memory %.0f MB\n",
                    static_cast<long long>(elapsed - stoppedAt), qPrintable(outcomeOf(*outcome)), peakMb);
    else
        std::printf("    whole: %lld ms, %s, peak memory %.0f MB\n", static_cast<long long>(elapsed),
                    qPrintable(outcomeOf(*outcome)), peakMb);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (PdfReaderProcess::readerPath().isEmpty()) {
        std::fprintf(stderr, "the PDF reader program is not built\n");
        return 1;
    }
    const QList<Fixture> fixtures{
        {"text-repeat stream (10^7 lines of text)", test::textRepeatPdf(7)},
        {"huge claimed page (100,000 x 100,000 points)", test::hugePagePdf(100000)},
        {"large claimed page (7,000 x 7,000 points)", test::hugePagePdf(7000)},
        {"many pages (1,500 pages of text)", test::manyPagesPdf(1500, {QByteArray("Ward round note ").repeated(3)})},
        // Forms of a few path operations each: the PDF library does not ask whether to stop within them.
        {"slow-to-render page (10,000 page fills)", test::slowPagePdf(4)},
    };
    QTemporaryDir dir;
    for (const Fixture& fixture : fixtures) {
        const QString path = dir.filePath(QStringLiteral("hostile.pdf"));
        if (!test::writeFile(path, fixture.bytes)) {
            std::fprintf(stderr, "could not write %s\n", fixture.name);
            return 1;
        }
        std::printf("%s, %lld bytes:\n", fixture.name, static_cast<long long>(fixture.bytes.size()));
        measure(path, false);
        measure(path, true);
    }
    return 0;
}
