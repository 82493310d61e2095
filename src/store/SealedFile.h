// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/RegularFile.h"
#include "core/Result.h"

#include <QByteArray>
#include <QString>

namespace vantrel {

/**
 * The disk side of a sealed file: replacing it safely and reading it whole. The bytes are already sealed;
 * nothing here knows about keys.
 */
class SealedFile {
public:
    /// What reading found: no file, the bytes, or why the file could not be read.
    using Contents = RegularFile::Contents;

    /// The backup of `path`: the full file name with ".bak" added.
    static QString backupPath(const QString& path);

    /**
     * Writes `bytes` atomically: a temporary file in the same folder, flushed to disk, renamed over `path`.
     * Just before the rename the previous file becomes the backup, by a hard link (or, where the filesystem
     * has none, a rename) rather than a copy, so at every instant `path` or its backup is a complete copy;
     * backup errors are ignored: they never stop a write. On failure the file at `path` keeps its previous
     * content (its backup too, unless only the rename failed) and no temporary file stays behind. New
     * files are readable by their owner only.
     */
    static Result<void> replace(const QString& path, const QByteArray& bytes);

    /// RegularFile::read(): anything but a regular file is a read error, found without waiting on it.
    static Contents read(const QString& path);
};

} // namespace vantrel
