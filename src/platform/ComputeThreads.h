// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <map>
#include <utility>

namespace vantrel {

/**
 * Where each processor sits: its package and its core within the package, as the kernel's topology folder
 * says. Hyper-threads of one core share both.
 */
class ProcessorCores {
public:
    /// Read from a folder laid out as /sys/devices/system/cpu (`cpu<N>/topology/physical_package_id` and
    /// `core_id`); a processor whose files cannot be read has no known place.
    static ProcessorCores read(const QString& cpuFolder);

    /// One thread per physical core among `processors`, or one per processor when the place of any of them is
    /// unknown. At least 1.
    int threadsFor(const QList<int>& processors) const;

private:
    std::map<int, std::pair<int, int>> m_placeOf; ///< processor → (package, core)
};

/**
 * The threads worth giving a compute-bound job: ProcessorCores::threadsFor the processors this process may run
 * on now (its affinity mask, which a container, `taskset` or a cgroup can narrow). The topology is read from
 * /sys once per process; the mask on each call.
 */
int computeThreads();

} // namespace vantrel
