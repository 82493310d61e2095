// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ComputeThreads.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <sched.h>
#include <set>

namespace vantrel {

namespace {

// Works out how many threads suit a compute-bound job by counting the distinct physical cores
// behind the processors this process may run on. ProcessorCores::read() maps processor numbers to
// places from small one-number files, where -1 marks a file that is missing or not a number.
// computeThreads() keeps that map for the whole process but asks for the affinity mask anew, then
// passes both to threadsFor().
int readNumber(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const int value = file.readLine(32).trimmed().toInt(&ok);
    return ok ? value : -1;
}

} // namespace

ProcessorCores ProcessorCores::read(const QString& cpuFolder) {
    static const QRegularExpression processorName(QStringLiteral("^cpu(\\d+)$"));
    ProcessorCores cores;
    const QDir folder(cpuFolder);
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = processorName.match(name);
        if (!match.hasMatch())
            continue;
        const QString topology = folder.filePath(name + QStringLiteral("/topology/"));
        const int package = readNumber(topology + QStringLiteral("physical_package_id"));
        const int core = readNumber(topology + QStringLiteral("core_id"));
        // Both numbers are needed, since core ids can repeat in different packages.
        if (package >= 0 && core >= 0)
            cores.m_placeOf.emplace(match.captured(1).toInt(), std::pair{package, core});
    }
    return cores;
}

int ProcessorCores::threadsFor(const QList<int>& processors) const {
    std::set<std::pair<int, int>> cores;
    for (const int processor : processors) {
        const auto place = m_placeOf.find(processor);
        // One unknown place makes the core count unreliable, so processors are counted instead.
        if (place == m_placeOf.end())
            return std::max(1, int(processors.size()));
        // With processors 0 and 2 on (0,0) and 1 and 3 on (0,1), the set ends with two entries: 2
        // threads for 4 processors.
        cores.insert(place->second);
    }
    return std::max(1, int(cores.size()));
}

int computeThreads() {
    // Asked for at every context a model takes: the topology does not change while the process runs.
    static const ProcessorCores cores = ProcessorCores::read(QStringLiteral("/sys/devices/system/cpu"));
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 1;
    QList<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            processors.append(cpu);
    }
    return cores.threadsFor(processors);
}

} // namespace vantrel
