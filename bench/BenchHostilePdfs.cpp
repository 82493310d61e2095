// SPDX-License-Identifier: GPL-3.0-or-later
// What crafted PDF files of a few hundred bytes make one import cost: for each, read in a child process of
// its own, the outcome, the time and the peak memory of reading it whole, and how long Stop takes to end it
// when pressed half a second in. A child may take at most 4 GiB of address space and 90 s, so that a file
// that would take the machine's memory or an hour ends as a failure of its own.

#include "evidence/PdfExtractor.h"

#include "support/PdfFixtures.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace vantrel;

namespace {

constexpr std::chrono::milliseconds stopAfter{500};
constexpr unsigned childSeconds = 90;
constexpr rlim_t childAddressSpace = rlim_t(4) << 30;

struct Fixture {
    const char* name;
    QByteArray bytes;
};

/// In the child: reads `path`, cancelled after `stopAfter` when `stop`; prints one line and exits.
[[noreturn]] void readInChild(const QString& path, bool stop) {
    const rlimit space{childAddressSpace, childAddressSpace};
    setrlimit(RLIMIT_AS, &space);
    alarm(childSeconds);
    CancelToken token;
    QElapsedTimer clock;
    clock.start();
    std::thread stopper;
    qint64 stoppedAt = -1;
    if (stop)
        stopper = std::thread([&] {
            std::this_thread::sleep_for(stopAfter);
            stoppedAt = clock.elapsed();
            token.cancel();
        });
    const Result<PdfExtraction> result = PdfExtractor::extract(path, {}, token);
    const qint64 elapsed = clock.elapsed();
    if (stopper.joinable())
        stopper.join();
    const QString outcome = result.ok() ? QStringLiteral("read, %1 characters kept").arg(result.value().text.size())
                            : result.error().isCancellation() ? QStringLiteral("cancelled")
                                                              : result.error().message;
    if (stop)
        std::printf("    Stop: ended %lld ms after it was pressed (%s)\n",
                    static_cast<long long>(stoppedAt < 0 ? -1 : elapsed - stoppedAt), qPrintable(outcome));
    else
        std::printf("    whole: %lld ms, %s\n", static_cast<long long>(elapsed), qPrintable(outcome));
    std::fflush(stdout);
    _exit(0);
}

/// Runs one child; says how it ended when it did not end by itself, and its peak resident memory.
void measure(const QString& path, bool stop) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
        readInChild(path, stop);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (WIFSIGNALED(status))
        std::printf("    %s: killed by signal %d%s\n", stop ? "Stop" : "whole", WTERMSIG(status),
                    WTERMSIG(status) == SIGALRM ? " (still reading after 90 s)" : "");
    std::printf("    %s: peak memory %.0f MB\n", stop ? "Stop" : "whole", double(usage.ru_maxrss) / 1024);
}

} // namespace

int main() {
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
