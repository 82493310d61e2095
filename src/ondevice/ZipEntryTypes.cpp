// SPDX-License-Identifier: GPL-3.0-or-later
#include "ondevice/ZipEntryTypes.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <sys/stat.h>

namespace vantrel {

namespace {

// Finds a zip archive's central directory by hand and walks its entries for Unix pipes, sockets
// and devices. The path runs from the end record at the file's tail, through the zip64 record when
// the 32-bit fields are full, to the directory, which is read whole and stepped through entry by
// entry. The walk stops at the first special entry, and that entry's name goes into the error
// detail.
constexpr quint32 endOfDirectorySignature = 0x06054b50;
constexpr quint32 zip64EndLocatorSignature = 0x07064b50;
constexpr quint32 zip64EndSignature = 0x06064b50;
constexpr quint32 directoryEntrySignature = 0x02014b50;
constexpr qint64 endOfDirectorySize = 22;
constexpr qint64 longestComment = 0xFFFF;
constexpr qint64 largestDirectory = qint64(64) << 20;
constexpr int madeOnUnix = 3;

template <class T>
T readAt(const QByteArray& bytes, qint64 offset) {
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

struct Directory {
    qint64 offset = -1;
    qint64 size = 0;
};

// Where the central directory lies, from the end record (and its zip64 form when the sizes overflow).
Directory findDirectory(QFile& file) {
    // The end record is 22 bytes plus a comment of at most 65535, so it lies within the last 65557
    // bytes; a shorter file is read whole.
    const qint64 tailSize = std::min(file.size(), endOfDirectorySize + longestComment);
    if (tailSize < endOfDirectorySize || !file.seek(file.size() - tailSize))
        return {};
    const QByteArray tail = file.read(tailSize);
    // Searches backwards, so an archive without a comment matches at the first position tried,
    // exactly 22 bytes before the end.
    for (qint64 end = tail.size() - endOfDirectorySize; end >= 0; --end) {
        if (readAt<quint32>(tail, end) != endOfDirectorySignature)
            continue;
        Directory directory{readAt<quint32>(tail, end + 16), readAt<quint32>(tail, end + 12)};
        const bool overflows = directory.offset == 0xFFFFFFFF || directory.size == 0xFFFFFFFF;
        if (!overflows)
            return directory;
        // The zip64 locator is 20 bytes long and sits directly before the end record; its field at
        // 8 gives the file offset of the zip64 end record.
        const qint64 locator = end - 20;
        if (locator < 0 || readAt<quint32>(tail, locator) != zip64EndLocatorSignature)
            return {};
        const qint64 zip64End = qint64(readAt<quint64>(tail, locator + 8));
        if (!file.seek(zip64End))
            return {};
        const QByteArray record = file.read(56);
        if (record.size() < 56 || readAt<quint32>(record, 0) != zip64EndSignature)
            return {};
        return {qint64(readAt<quint64>(record, 48)), qint64(readAt<quint64>(record, 40))};
    }
    return {};
}

bool isSpecialType(quint32 mode) {
    const quint32 type = mode & S_IFMT;
    return type == S_IFIFO || type == S_IFCHR || type == S_IFBLK || type == S_IFSOCK;
}

} // namespace

Result<void> ZipEntryTypes::refuseSpecialEntries(const QString& archivePath) {
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const Directory directory = findDirectory(file);
    // A zip64 value above the signed range turns negative in the conversion and is caught here;
    // the size cap bounds the memory the read below takes.
    if (directory.offset < 0 || directory.size <= 0 || directory.size > largestDirectory ||
        !file.seek(directory.offset))
        return {};
    const QByteArray entries = file.read(directory.size);
    for (qint64 at = 0; at + 46 <= entries.size();) {
        if (readAt<quint32>(entries, at) != directoryEntrySignature)
            break;
        const int madeBy = readAt<quint16>(entries, at + 4) >> 8;
        const qint64 nameLength = readAt<quint16>(entries, at + 28);
        const qint64 extraLength = readAt<quint16>(entries, at + 30);
        const qint64 commentLength = readAt<quint16>(entries, at + 32);
        // The upper 16 bits of the external attributes hold the Unix mode: 0x11A40000 gives
        // 0x11A4, whose type bits 0x1000 mean a pipe.
        const quint32 mode = readAt<quint32>(entries, at + 38) >> 16;
        if (madeBy == madeOnUnix && isSpecialType(mode))
            return Error::failure(
                QStringLiteral("The model archive couldn't be unpacked."),
                QStringLiteral("special entry: %1").arg(QString::fromUtf8(entries.mid(at + 46, nameLength))));
        // Three variable-length fields follow the fixed 46 bytes: a 9-byte name with no extra
        // field or comment puts the next entry 55 bytes on.
        at += 46 + nameLength + extraLength + commentLength;
    }
    return {};
}

} // namespace vantrel
