// SPDX-License-Identifier: GPL-3.0-or-later
// The processor time the calling thread has used: on a busy machine, wall-clock time would count other processes'
// turns too.
#pragma once

#include <QtGlobal>

#include <ctime>

namespace vantrel::bench {

inline qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace vantrel::bench
