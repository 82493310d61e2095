// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ZipFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace vantrel::test {

// Builds zip archives for tests in two ways. write() passes the entries through libarchive into a
// file, and bytes() calls it on a temporary folder and reads the result back. withUnixMode()
// instead lays out the records of a one-entry archive by hand, so the caller's mode bits go in
// directly. In write() each entry's header comes before its data, and a failed step returns false
// early while the unique_ptrs free the libarchive objects.
bool ZipFixture::write(const QString& archivePath, const QList<Entry>& entries) {
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(writer.get());
    if (archive_write_open_filename(writer.get(), QFile::encodeName(archivePath).constData()) != ARCHIVE_OK)
        return false;
    for (const Entry& item : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        const QByteArray path = item.path.toUtf8();
        archive_entry_set_pathname(entry.get(), path.constData());
        archive_entry_set_perm(entry.get(), item.kind == Entry::Kind::folder ? 0755 : 0644);
        switch (item.kind) {
        case Entry::Kind::file:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_size(entry.get(), item.content.size());
            break;
        case Entry::Kind::folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case Entry::Kind::symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            // A link's content is its target, taken as a C string, so it ends at the first zero
            // byte.
            archive_entry_set_symlink(entry.get(), item.content.constData());
            break;
        }
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            return false;
        if (item.kind == Entry::Kind::file && !item.content.isEmpty() &&
            archive_write_data(writer.get(), item.content.constData(), size_t(item.content.size())) < 0)
            return false;
    }
    // Closing writes the zip's central directory, so success is known only after this call.
    return archive_write_close(writer.get()) == ARCHIVE_OK;
}

QByteArray ZipFixture::bytes(const QList<Entry>& entries) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fixture.zip"));
    // A failed write gives an empty array, as does a failed open below.
    if (!write(path, entries))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray ZipFixture::withUnixMode(const QString& path, quint32 unixMode) {
    const QByteArray name = path.toUtf8();
    QByteArray zip;
    // Zip numbers are little-endian: 0x04034b50 goes out as the bytes 50 4b 03 04.
    auto put16 = [&zip](quint16 value) { zip.append(char(value & 0xFF)).append(char(value >> 8)); };
    auto put32 = [&put16](quint32 value) {
        put16(quint16(value & 0xFFFF));
        put16(quint16(value >> 16));
    };
    // The fields both headers share: version 1.0 needed, no flags, stored, no date, empty data (CRC 0).
    auto putEntryFields = [&] {
        put16(10);
        put16(0);
        put16(0);
        for (int field = 0; field < 4; ++field) // date and time, CRC, both sizes
            put32(0);
        put16(quint16(name.size()));
        put16(0);
    };
    put32(0x04034b50);
    putEntryFields();
    zip.append(name);
    // The local header takes 30 bytes plus the name, so for the name "a" the directory starts at
    // 31.
    const quint32 directoryOffset = quint32(zip.size());
    put32(0x02014b50);
    put16(quint16(3 << 8 | 20)); // made by Unix, zip 2.0
    putEntryFields();
    put16(0); // comment
    put16(0); // disk
    put16(0); // internal attributes
    // Unix mode sits in the upper half of the external attributes: 0120777 (0xA1FF), a symlink,
    // becomes 0xA1FF0000.
    put32(unixMode << 16);
    put32(0); // local header offset
    zip.append(name);
    // Must be taken before the end record is appended, since it counts the directory entry alone.
    const quint32 directorySize = quint32(zip.size()) - directoryOffset;
    put32(0x06054b50);
    put16(0);
    put16(0);
    put16(1);
    put16(1);
    put32(directorySize);
    put32(directoryOffset);
    put16(0);
    return zip;
}

} // namespace vantrel::test
