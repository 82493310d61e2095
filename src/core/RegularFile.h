// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <limits>
#include <optional>

namespace vantrel {

/// Reading a whole file that must be a regular one (the app's own files, the clinician's lists).
class RegularFile {
public:
    /// What reading found: no file, the bytes, or why the file could not be read.
    struct Contents {
        bool exists = false;
        QByteArray bytes;
        std::optional<QString> readError;
    };

    /// Reads the whole file. Anything but a regular file (a folder, a pipe, a device) is a read error, found
    /// without waiting on it: a plain read of a pipe blocks until someone writes to it. So is a file larger than
    /// `maxBytes`, found before a byte of it is read; at most the size it had when opened is read.
    static Contents read(const QString& path, qint64 maxBytes = std::numeric_limits<qint64>::max());
};

} // namespace vantrel
