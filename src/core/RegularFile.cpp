// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/RegularFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

// Opens a path once, judges the open descriptor and reads from that same descriptor, so the checks
// and the bytes concern one file even if the name is replaced meanwhile. The local open() serves
// both check() and read(): it leaves a usable descriptor, or -1 with the outcome in the contents.
// check() then closes the descriptor, while read() hands it to a QFile.
QString translated(const char* text) { return QCoreApplication::translate("RegularFile", text); }

/// Why a file of `status` is not to be read, or none.
std::optional<QString> refusal(const struct stat& status, qint64 maxBytes) {
    if (!S_ISREG(status.st_mode))
        return translated("it is not a regular file");
    if (status.st_uid != ::geteuid() && status.st_uid != 0)
        return translated("it belongs to another user");
    if ((status.st_mode & S_IRUSR) == 0)
        return translated("its permissions do not let its owner read it");
    if (status.st_size > maxBytes)
        return RegularFile::tooLargeError(maxBytes);
    return std::nullopt;
}

} // namespace

std::optional<QString> RegularFile::notOwnRegularFile(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return translated("it is not a regular file");
    if (status.st_uid != ::geteuid())
        return translated("it belongs to another user");
    return std::nullopt;
}

namespace {

/// The file opened and checked, its descriptor in `fd`; `contents` says what was found when it is not readable.
RegularFile::Contents open(const QString& path, qint64 maxBytes, int& fd, struct stat& status) {
    RegularFile::Contents contents;
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal before it is
    // refused; O_CLOEXEC keeps the descriptor out of programs started later.
    fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT means no file. A folder that may not be searched, for instance, gives an
        // existing file with a read error.
        contents.exists = errno != ENOENT;
        if (contents.exists)
            contents.readError = qt_error_string(errno);
        return contents;
    }
    contents.exists = true;
    if (::fstat(fd, &status) != 0)
        contents.readError = qt_error_string(errno);
    else
        contents.readError = refusal(status, maxBytes);
    if (contents.readError) {
        ::close(fd);
        fd = -1;
    }
    return contents;
}

} // namespace

RegularFile::Contents RegularFile::check(const QString& path, qint64 maxBytes) {
    int fd = -1;
    struct stat status {};
    Contents contents = open(path, maxBytes, fd, status);
    if (fd >= 0)
        ::close(fd);
    return contents;
}

RegularFile::Contents RegularFile::read(const QString& path, qint64 maxBytes) {
    int fd = -1;
    struct stat status {};
    Contents contents = open(path, maxBytes, fd, status);
    if (fd < 0)
        return contents;
    QFile file;
    // The QFile closes the descriptor on every later return; when opening fails it has not taken
    // it over, so it is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        contents.readError = file.errorString();
        return contents;
    }
    // In pieces up to the bound: a file that grew since it was checked is read no further than that.
    contents.bytes.reserve(qsizetype(status.st_size));
    constexpr qint64 piece = 1 << 20;
    for (;;) {
        const qint64 room = maxBytes - contents.bytes.size();
        // Near the bound one byte more is requested: with a bound of 10 and 10 bytes read, read(1)
        // tells the end from an overrun. As room + 1 is computed only below one piece, the
        // unbounded default cannot overflow it.
        const QByteArray block = file.read(room < piece ? room + 1 : piece);
        if (block.isEmpty())
            break;
        contents.bytes += block;
        if (contents.bytes.size() > maxBytes) {
            contents.bytes.clear();
            contents.readError = tooLargeError(maxBytes);
            return contents;
        }
    }
    // An empty block also follows a failed read, so partial bytes are dropped here.
    if (file.error() != QFileDevice::NoError) {
        contents.bytes.clear();
        contents.readError = file.errorString();
    }
    return contents;
}

QString RegularFile::tooLargeError(qint64 maxBytes) {
    return translated("it is larger than %1, more than Vantrel reads of it")
        .arg(QLocale::c().formattedDataSize(maxBytes, 0, QLocale::DataSizeTraditionalFormat));
}

} // namespace vantrel
