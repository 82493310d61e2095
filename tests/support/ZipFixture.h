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
};

} // namespace vantrel::test
