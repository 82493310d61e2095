// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ProcessMemory.h" // the benchmarks' reading of /proc/self, through the bench folder's include path

namespace vantrel::test {

/**
 * How far resident memory rose above what it was when this was made: for a generous bound in a test that
 * must catch an answer read without limit. Linux only (/proc/self).
 */
class PeakResident {
public:
    PeakResident() : m_baseline(bench::residentBytes()) {
        // Starts the kernel's high-water mark afresh, so earlier work does not count.
        bench::resetPeakResident();
    }

    qint64 grownBytes() const { return bench::peakResidentBytes() - m_baseline; }

private:
    qint64 m_baseline = 0;
};

} // namespace vantrel::test
