// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ComputeThreads.h"

#include <QFile>
#include <QString>

#include <sched.h>

#include <set>
#include <utility>

namespace vantrel {

namespace {

int readTopology(int cpu, const char* field) {
    QFile file(QStringLiteral("/sys/devices/system/cpu/cpu%1/topology/%2").arg(cpu).arg(QLatin1String(field)));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const int value = file.readLine(32).trimmed().toInt(&ok);
    return ok ? value : -1;
}

} // namespace

int computeThreads() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 1;
    int processors = 0;
    bool topologyKnown = true;
    std::set<std::pair<int, int>> cores; // (package, core): hyper-threads of one core share it
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        ++processors;
        const int package = readTopology(cpu, "physical_package_id");
        const int core = readTopology(cpu, "core_id");
        if (package < 0 || core < 0)
            topologyKnown = false;
        cores.emplace(package, core);
    }
    const int threads = topologyKnown ? int(cores.size()) : processors;
    return threads > 0 ? threads : 1;
}

} // namespace vantrel
