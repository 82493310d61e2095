// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <limits>
#include <optional>

namespace vantrel {

/**
 * Reading a whole file that must be a regular one (the app's own files, the clinician's lists). Trusted is a
 * regular file owned by this user, or by root (an administrator may place a file), whose owner may read it,
 * of at most the reader's bound. Anything else is a read error: a folder, a pipe, a device, another user's
 * file (a link is followed only to a trusted file), one without its owner's read permission (refused by its
 * mode, so also when running as root, whom the system lets read anything), one over the bound. All of it is
 * found on the descriptor opened without blocking: a plain open of a pipe waits until someone writes to it,
 * and a check by name could be raced.
 */
class RegularFile {
public:
    /// What reading found: no file, the bytes, or why the file could not be read.
    struct Contents {
        bool exists = false;
        QByteArray bytes;
        std::optional<QString> readError;
    };

    /// The default bound: none but the memory's.
    static constexpr qint64 unbounded = std::numeric_limits<qint64>::max();

    /// Reads the whole file, when it is trusted and holds at most `maxBytes`.
    static Contents read(const QString& path, qint64 maxBytes = unbounded);

    /// What read() would find, without reading the bytes: for a file another reader opens once it passes.
    static Contents check(const QString& path, qint64 maxBytes);

    /// The read error of a file over `maxBytes`.
    static QString tooLargeError(qint64 maxBytes);

    /// Why the open file `fd` is not a regular file of this user's own, or none: the stricter rule for a file
    /// this user alone writes or locks (another user's would let that user change it, or hold its lock).
    static std::optional<QString> notOwnRegularFile(int fd);
};

} // namespace vantrel
