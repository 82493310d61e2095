// SPDX-License-Identifier: GPL-3.0-or-later
#include "ondevice/ArchiveUnpacker.h"

#include "ondevice/ZipEntryTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace vantrel {

namespace {

// Streams a zip archive to disk entry by entry and stops at the first thing it does not accept.
// Each entry passes its path, link and type checks before anything is created for it, and its data
// is then copied in blocks under a byte count shared by the whole archive. Every refusal carries
// the same message for people and a specific reason as detail. A failure or cancellation does not
// remove what was already written, so cleaning up the folder is left to the caller.
Error refused(const QString& reason) {
    return Error::failure(QStringLiteral("The model archive couldn't be unpacked."), reason);
}

// A relative path made only of normal components, so joining it to the folder cannot leave the folder.
bool isContainedPath(const QString& path) {
    // A backslash is refused because Windows treats it as a path separator, which the split on "/"
    // below would miss.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')))
        return false;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Whole components are compared, so "a..b" passes while "a/../b" is refused even though it
        // would resolve inside the folder.
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace

Result<void> ArchiveUnpacker::unpack(const QString& archivePath, const QString& folder, int64_t maxBytes,
                                     const std::atomic_bool* cancelled) {
    // Runs on the archive path before libarchive opens it, so a refusal here leaves the folder
    // untouched.
    if (Result<void> plain = ZipEntryTypes::refuseSpecialEntries(archivePath); !plain)
        return plain;
    // The deleter closes and frees the reader on every one of the return paths below.
    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    // Only the zip reader is enabled, so an archive in another format is not unpacked.
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
        return refused(QString::fromUtf8(archive_error_string(reader.get())));
    const QDir root(folder);
    // Counts across all entries, so many small files reach the limit just as one large file does.
    int64_t written = 0;
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return {};
        // Warnings count as failures too, since anything but ARCHIVE_OK ends the unpacking.
        if (status != ARCHIVE_OK)
            return refused(QString::fromUtf8(archive_error_string(reader.get())));
        if (cancelled && cancelled->load())
            return Error::cancelled();

        // The UTF-8 name can be null when libarchive cannot convert it, and then the raw name is
        // used. If both are null the path is empty and the next check refuses it.
        const QString path = QString::fromUtf8(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                                                  : archive_entry_pathname(entry));
        if (!isContainedPath(path))
            return refused(QStringLiteral("entry outside the folder: %1").arg(path));
        // Tested apart from the file type because a hard link entry can also report itself as a
        // regular file.
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            return refused(QStringLiteral("link entry: %1").arg(path));
        const mode_t type = archive_entry_filetype(entry);
        const QString target = root.filePath(path);
        if (type == AE_IFDIR) {
            if (!QDir().mkpath(target))
                return refused(QStringLiteral("cannot create folder %1").arg(path));
            continue;
        }
        if (type != AE_IFREG)
            return refused(QStringLiteral("special entry: %1").arg(path));

        // An archive need not list a folder before the files in it, so missing parents are created
        // here.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return refused(QStringLiteral("cannot create folder for %1").arg(path));
        QFile file(target);
        // NewOnly: a second entry of the same name must not overwrite (or follow) what is already there.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return refused(QStringLiteral("cannot write %1").arg(path));
        for (;;) {
            const la_ssize_t read = archive_read_data(reader.get(), block.data(), size_t(block.size()));
            if (read < 0)
                return refused(QString::fromUtf8(archive_error_string(reader.get())));
            if (read == 0)
                break;
            written += read;
            // Checked on the bytes actually unpacked and before they are written, so the files
            // never hold more than the limit. With a limit of 100000 and full blocks of 65536, the
            // second block brings the count to 131072 and is refused unwritten.
            if (written > maxBytes)
                return refused(QStringLiteral("more than %1 bytes unpacked").arg(maxBytes));
            if (cancelled && cancelled->load())
                return Error::cancelled();
            if (file.write(block.constData(), read) != read)
                return refused(QStringLiteral("cannot write %1").arg(path));
        }
        // Buffered data may fail only when it reaches the disk, and the QFile destructor would
        // close the file without reporting that.
        if (!file.flush())
            return refused(QStringLiteral("cannot write %1").arg(path));
    }
}

} // namespace vantrel
