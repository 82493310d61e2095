// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vantrel::test {

/// Writes zip archives for tests, including hostile ones (escaping paths, links) a safe unpacker must refuse.
class ZipFixture {
public:
    struct Entry {
        enum class Kind { file, folder, symlink };
        QString path;
        QByteArray content; ///< a file's bytes, or a link's target
        Kind kind = Kind::file;
    };

    static bool write(const QString& archivePath, const QList<Entry>& entries);
    /// The archive as bytes (written through a temporary file); empty on failure.
    static QByteArray bytes(const QList<Entry>& entries);
    /// A one-entry archive, built by hand: an empty stored entry whose central directory, made on Unix, gives
    /// it `unixMode` (libarchive's writer refuses pipes and devices).
    static QByteArray withUnixMode(const QString& path, quint32 unixMode);
};

} // namespace vantrel::test
