// SPDX-License-Identifier: GPL-3.0-or-later
#include "ondevice/LocalRuntimeMemory.h"

#include "ondevice/LocalModelLoader.h"
#include "platform/MemoryPressureMonitor.h"

#include <malloc.h>

// Ties rises in memory pressure to what the model loader can give up. The setup function connects
// a monitor to the loader and hands the monitor to the caller, who must keep it for the reactions
// to go on. Each reported level then leads to one call on the loader, or to none.
VANTREL_LOG_CATEGORY(lcLocalRuntimeMemory, "LocalRuntimeMemory")

namespace vantrel {

std::unique_ptr<MemoryPressureMonitor> configureLocalRuntimeMemory(LocalModelLoader& loader, int contextTokens,
                                                                   std::unique_ptr<MemoryPressureSource> source,
                                                                   int intervalMs) {
    qCInfo(lcLocalRuntimeMemory, "local runtime: %d-token contexts with a 16-bit key-value cache; memory guard started",
           contextTokens);
    auto monitor = std::make_unique<MemoryPressureMonitor>(std::move(source), intervalMs);
    // The loader is the connection's context object: the handler runs in the loader's thread, and
    // the connection ends with the loader, so the captured reference does not outlive it.
    QObject::connect(monitor.get(), &MemoryPressureMonitor::pressureRose, &loader,
                     [&loader](MemoryPressureLevel level) { handleMemoryPressure(loader, level); });
    return monitor;
}

void handleMemoryPressure(LocalModelLoader& loader, MemoryPressureLevel level) {
    switch (level) {
    case MemoryPressureLevel::critical:
        qCCritical(lcLocalRuntimeMemory, "memory pressure CRITICAL: releasing on-device LLM weights and contexts");
        loader.unload();
        break;
    case MemoryPressureLevel::warning:
        qCWarning(lcLocalRuntimeMemory, "memory pressure warning: freeing idle contexts");
        loader.releaseIdleMemory();
        break;
    case MemoryPressureLevel::normal:
        break;
    }
}

// The argument 0 asks glibc to keep no spare room at the top of the heap.
void trimHeap() { malloc_trim(0); }

} // namespace vantrel
