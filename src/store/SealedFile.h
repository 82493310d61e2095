// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/RegularFile.h"
#include "core/Result.h"
#include "store/ByteSink.h"

#include <QString>

#include <functional>

namespace vantrel {

/**
 * The disk side of a sealed file: replacing it safely and reading it whole. The bytes come sealed; nothing
 * here knows about keys.
 */
class SealedFile {
public:
    /// What reading found: no file, the bytes, or why the file could not be read.
    using Contents = RegularFile::Contents;
    /// Writes the new file's bytes, in order, into the sink it is given.
    using Producer = std::function<Result<void>(const ByteSink& write)>;

    /// The largest sealed file read: ten thousand sessions are about 135 MB, and the whole file is held in
    /// memory while it opens. A larger one is refused, left as it is, so saving pauses rather than the start
    /// running out of memory.
    static constexpr qint64 maxBytes = qint64(1) << 30;

    /// The backup of `path`: the full file name with ".bak" added.
    static QString backupPath(const QString& path);

    /**
     * Replaces the file at `path` atomically with what `produce` writes: each piece goes straight into a
     * temporary file in the same folder (created at the first piece, so a producer that fails before it
     * touches nothing), which is then synced once, with its data, and renamed over `path`. Where a link
     * stands in `path`'s place, the file it names is replaced. Just before the rename the previous file
     * becomes the backup, by a hard link (or, where the filesystem has none, a rename) rather than a copy,
     * so at every instant `path` or its backup is a complete copy; backup errors are ignored: they never
     * stop a write. The folder is synced once at the end (and the link's own, where the backup was made beside a
     * link to a file elsewhere), so the rename and the backup are on disk too;
     * the backup this one replaces is freed after that, on the thread pool, since freeing a large file
     * costs the disk about as much as writing it.
     * On failure the file at `path` keeps its previous content (its backup too, unless only the rename
     * failed) and no temporary file stays behind. The new file keeps the permissions of the one it
     * replaces; a first file is readable by its owner only.
     */
    static Result<void> replace(const QString& path, const Producer& produce);

    /// Moves `path` to the first of "<path>.unreadable", "<path>.unreadable.2", … that is free, never over
    /// another, and returns that name; kept there untouched for whoever can open it. Fails when no name is free
    /// or the move fails; `path` is then as it was.
    static Result<QString> setAside(const QString& path);

    /// RegularFile::read(): anything but a regular file, or a file over `limit`, is a read error, found
    /// without waiting on it or reading it.
    static Contents read(const QString& path, qint64 limit = maxBytes);
};

} // namespace vantrel
