// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QIODevice>
#include <QString>

#include <atomic>

namespace vantrel {

/// SHA-256 of files, read in 1 MiB blocks so that large archives never sit in memory.
class FileDigest {
public:
    /// 64 lower-case hexadecimal digits; fails when the file cannot be read, or Error::cancelled() when
    /// `cancelled` is set while reading. Blocking: call it off the GUI thread for large files.
    static Result<QString> sha256Hex(const QString& path, const std::atomic_bool* cancelled = nullptr);
    /// The same over an open device, from its current position to its end.
    static Result<QString> sha256Hex(QIODevice& device, const std::atomic_bool* cancelled = nullptr);
};

} // namespace vantrel
