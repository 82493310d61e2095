// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Log.h"
#include "platform/MemoryPressureSource.h"

#include <memory>

VANTREL_DECLARE_LOG_CATEGORY(lcLocalRuntimeMemory)

namespace vantrel {

class LocalModelLoader;
class MemoryPressureMonitor;

/**
 * The local runtime's one-time memory setup, run by the loader's first load: logs the context size (llama.cpp
 * keeps no buffer cache that could be capped; the key-value cache of each context is the budget, logged
 * when a model loads) and starts the memory guard over `source`, reading it every `intervalMs` on its own
 * thread. The guard lives as long as the returned monitor.
 */
std::unique_ptr<MemoryPressureMonitor> configureLocalRuntimeMemory(LocalModelLoader& loader, int contextTokens,
                                                                   std::unique_ptr<MemoryPressureSource> source,
                                                                   int intervalMs);

/// A rise of memory pressure: a warning frees idle contexts and trims the heap, a critical one unloads.
void handleMemoryPressure(LocalModelLoader& loader, MemoryPressureLevel level);

/// Gives freed heap memory back to the system.
void trimHeap();

} // namespace vantrel
