// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QString>

#include <atomic>
#include <cstdint>

namespace vantrel {

/**
 * Unpacks a zip archive from an untrusted source into a folder. Only plain files and folders are written,
 * each strictly below the folder: an entry with an absolute path or a ".." component, a symbolic or hard
 * link, a device, socket or pipe fails the whole unpacking, as does more data than `maxBytes`.
 * Blocking: call it off the GUI thread.
 */
class ArchiveUnpacker {
public:
    static constexpr int64_t defaultMaxBytes = int64_t(16) << 30;

    /// Fails with a technical reason (the error's detail; its message is a sentence for people).
    static Result<void> unpack(const QString& archivePath, const QString& folder, int64_t maxBytes = defaultMaxBytes,
                               const std::atomic_bool* cancelled = nullptr);
};

} // namespace vantrel
