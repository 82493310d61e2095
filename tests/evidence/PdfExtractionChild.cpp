// SPDX-License-Identifier: GPL-3.0-or-later
// Reads one PDF the way an import does, in a process of its own, so that a test can see what the reading
// cost without risking its own process: prints "read <characters kept>" or "failed <message>", then
// "peak <kB>", the process's peak resident memory. Address space and time are capped, so a reading without
// bounds ends here (killed, or out of memory) instead of taking the machine.

#include "evidence/PdfExtractor.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const rlim_t space = rlim_t(4) << 30;
    const rlimit addressSpace{space, space};
    setrlimit(RLIMIT_AS, &addressSpace);
    alarm(60);
    const vantrel::Result<vantrel::PdfExtraction> result =
        vantrel::PdfExtractor::extract(QString::fromLocal8Bit(argv[1]), {}, vantrel::CancelToken());
    if (result.ok())
        std::printf("read %lld\n", static_cast<long long>(result.value().text.size()));
    else
        std::printf("failed %s\n", qPrintable(result.error().message));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak %ld\n", usage.ru_maxrss);
    return 0;
}
