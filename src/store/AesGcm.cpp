// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/AesGcm.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <utility>

namespace vantrel {

namespace {

// Encrypts and decrypts byte arrays through OpenSSL's EVP interface in GCM mode. Both directions
// pick the cipher by key length, then get a context held by a smart pointer, so an early return
// frees it. Sealing streams through one reused buffer into the caller's sink, while opening works
// inside the buffer it was given and returns it shortened. Failures found here become an Error
// through one shared mapping; a sink's own error is passed on unchanged.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Gives null for any other length, which seal() and open() report as incorrectKeySize before a
// context is made.
const EVP_CIPHER* cipherForKey(const QByteArray& key) {
    switch (key.size()) {
    case 16:
        return EVP_aes_128_gcm();
    case 24:
        return EVP_aes_192_gcm();
    case 32:
        return EVP_aes_256_gcm();
    default:
        return nullptr;
    }
}

const unsigned char* bytes(const QByteArray& data) { return reinterpret_cast<const unsigned char*>(data.constData()); }
unsigned char* bytes(QByteArray& data) { return reinterpret_cast<unsigned char*>(data.data()); }

// Starts a GCM context for `key` and `nonce`; encrypting or decrypting per `encrypt`.
CipherContext startCipher(const EVP_CIPHER* cipher, const QByteArray& key, const unsigned char* nonce, int encrypt) {
    CipherContext context(EVP_CIPHER_CTX_new());
    // The order matters: the nonce length can be set only once the context has a cipher, and the
    // nonce can be read only once its length is set. `nonce` must point to at least 12 readable
    // bytes.
    if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, nullptr, nullptr, encrypt) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, AesGcm::nonceBytes, nullptr) != 1 ||
        EVP_CipherInit_ex(context.get(), nullptr, nullptr, bytes(key), nonce, encrypt) != 1)
        return nullptr;
    return context;
}

} // namespace

Result<void> AesGcm::seal(const QByteArray& key, const QList<QByteArrayView>& parts, const ByteSink& out) {
    const std::optional<QByteArray> nonce = randomBytes(nonceBytes);
    if (!nonce)
        return error(Failure::cipherFailure);
    return seal(key, *nonce, parts, out);
}

Result<void> AesGcm::seal(const QByteArray& key, const QByteArray& nonce, const QList<QByteArrayView>& parts,
                          const ByteSink& out) {
    const EVP_CIPHER* cipher = cipherForKey(key);
    if (!cipher)
        return error(Failure::incorrectKeySize);
    if (nonce.size() != nonceBytes)
        return error(Failure::incorrectParameterSize);
    CipherContext context = startCipher(cipher, key, bytes(nonce), 1);
    if (!context)
        return error(Failure::cipherFailure);
    // The nonce goes out first, where open() expects it. From here on a failure can leave the sink
    // with only part of the output.
    if (Result<void> written = out(nonce); !written)
        return written;

    // One piece's buffer, handed on whenever it fills: the sealed bytes never exist whole in memory. Room
    // for the tag after the last piece.
    QByteArray piece(pieceBytes + tagBytes, Qt::Uninitialized);
    unsigned char* const start = bytes(piece);
    qsizetype filled = 0;
    for (QByteArrayView part : parts) {
        while (!part.isEmpty()) {
            // At most 262144, so the cast to int below loses nothing. A single part of 600000
            // bytes gives pieces of 262144, 262144 and 75712 bytes; the last leaves after the
            // loop, with its tag, as 75728.
            const qsizetype take = std::min(part.size(), pieceBytes - filled);
            int written = 0;
            // GCM is a stream mode: every byte in is a byte out, at once.
            if (EVP_EncryptUpdate(context.get(), start + filled, &written,
                                  reinterpret_cast<const unsigned char*>(part.data()), int(take)) != 1 ||
                written != take)
                return error(Failure::cipherFailure);
            filled += take;
            part = part.sliced(take);
            if (filled < pieceBytes)
                continue;
            // The sink gets a view of `piece`, which the next round overwrites, so it must be done
            // with the bytes when it returns.
            if (Result<void> handed = out(QByteArrayView(piece).first(filled)); !handed)
                return handed;
            filled = 0;
        }
    }
    int finalWritten = 0;
    // The final call adds no bytes in GCM but completes the tag, which can be read only
    // afterwards. Empty input, or input ending exactly on a full piece, leaves `filled` at 0, and
    // the last piece is then the tag alone.
    if (EVP_EncryptFinal_ex(context.get(), start + filled, &finalWritten) != 1 || finalWritten != 0 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, start + filled) != 1)
        return error(Failure::cipherFailure);
    return out(QByteArrayView(piece).first(filled + tagBytes));
}

Result<QByteArray> AesGcm::open(const QByteArray& key, QByteArray combined) {
    const EVP_CIPHER* cipher = cipherForKey(key);
    if (!cipher)
        return error(Failure::incorrectKeySize);
    if (combined.size() < overheadBytes)
        return error(Failure::incorrectParameterSize);
    CipherContext context = startCipher(cipher, key, bytes(std::as_const(combined)), 0);
    if (!context)
        return error(Failure::cipherFailure);

    // Decrypted where the ciphertext was (GCM allows it), then moved over the nonce: no second buffer.
    const qsizetype length = combined.size() - overheadBytes;
    // For 128 combined bytes `length` is 100: the text sits at offsets 12 to 111 and the tag at
    // 112 to 127. The non-const bytes() detaches a shared buffer, so the caller's copy is not
    // overwritten.
    unsigned char* text = bytes(combined) + nonceBytes;
    unsigned char tag[tagBytes];
    std::copy_n(text + length, tagBytes, tag);
    // The cipher takes an int length: a piece at a time, so no length is ever cut short.
    for (qsizetype done = 0; done < length;) {
        const int take = int(std::min(length - done, pieceBytes));
        int written = 0;
        if (EVP_DecryptUpdate(context.get(), text + done, &written, text + done, take) != 1 || written != take)
            return error(Failure::cipherFailure);
        done += take;
    }
    int finalWritten = 0;
    // The expected tag has to be in the context before the final call, which compares it with the
    // computed one.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, tag) != 1)
        return error(Failure::cipherFailure);
    if (EVP_DecryptFinal_ex(context.get(), text + length, &finalWritten) != 1) {
        // Nothing of an unauthenticated plaintext leaves this function.
        OPENSSL_cleanse(combined.data(), size_t(combined.size()));
        // OpenSSL's error queue belongs to the thread, so a leftover entry could be taken for the
        // failure of a later, unrelated call.
        ERR_clear_error();
        return error(Failure::authenticationFailure);
    }
    // The two ranges overlap once the text is longer than the 12 nonce bytes, which memmove allows
    // and memcpy does not.
    std::memmove(combined.data(), text, size_t(length));
    combined.truncate(length);
    return combined;
}

std::optional<QByteArray> AesGcm::randomBytes(int count) {
    QByteArray random(count, Qt::Uninitialized);
    if (RAND_bytes(bytes(random), count) != 1)
        return std::nullopt;
    return random;
}

Error AesGcm::error(Failure failure) {
    switch (failure) {
    case Failure::incorrectKeySize:
        return Error::failure(QCoreApplication::translate("AesGcm", "The encryption key has an invalid size."),
                              QStringLiteral("AES-GCM: key is not 16, 24 or 32 bytes"));
    case Failure::incorrectParameterSize:
        return Error::failure(QCoreApplication::translate("AesGcm", "The encrypted data is too short to open."),
                              QStringLiteral("AES-GCM: fewer than 28 bytes or wrong nonce size"));
    case Failure::authenticationFailure:
        return Error::failure(
            QCoreApplication::translate("AesGcm", "The encrypted data could not be opened: it was changed, damaged or "
                                                  "sealed with another key."),
            QStringLiteral("AES-GCM: authentication failed"));
    // Shares the general message after the switch; without a default label, a compiler can warn
    // about a new Failure value that has no case.
    case Failure::cipherFailure:
        break;
    }
    return Error::failure(QCoreApplication::translate("AesGcm", "The encryption library failed."),
                          QStringLiteral("AES-GCM: OpenSSL call failed"));
}

} // namespace vantrel
