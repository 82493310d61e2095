// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vantrel {

/// How hard the system presses on memory right now.
enum class MemoryPressureLevel { normal, warning, critical };

/// One reading of the memory pressure; polled by MemoryPressureMonitor from its own thread.
class MemoryPressureSource {
public:
    virtual ~MemoryPressureSource() = default;
    virtual MemoryPressureLevel read() = 0;
};

} // namespace vantrel
