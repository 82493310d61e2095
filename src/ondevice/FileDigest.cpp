// SPDX-License-Identifier: GPL-3.0-or-later
#include "ondevice/FileDigest.h"

#include <QFile>

#include <memory>
#include <openssl/evp.h>

namespace vantrel {

// Feeds a file to OpenSSL's SHA-256 block by block and returns the digest as hexadecimal text. The
// path overload only opens the file; the device overload does the hashing for both.
Result<QString> FileDigest::sha256Hex(const QString& path, const std::atomic_bool* cancelled) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error::failure(QStringLiteral("The downloaded file could not be read."), file.errorString());
    return sha256Hex(file, cancelled);
}

Result<QString> FileDigest::sha256Hex(QIODevice& file, const std::atomic_bool* cancelled) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return Error::failure(QStringLiteral("The downloaded file could not be checked."),
                              QStringLiteral("no SHA-256"));
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        // Looked at before each block, so a cancel waits for one read at most.
        if (cancelled && cancelled->load())
            return Error::cancelled();
        const qint64 read = file.read(block.data(), block.size());
        if (read < 0)
            return Error::failure(QStringLiteral("The downloaded file could not be read."), file.errorString());
        // Zero ends the loop: a 2.5 MiB file gives 1, 1 and 0.5 MiB, then 0. An empty file ends at
        // the first read and gets the digest of no bytes.
        if (read == 0)
            break;
        EVP_DigestUpdate(context.get(), block.constData(), size_t(read));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace vantrel
