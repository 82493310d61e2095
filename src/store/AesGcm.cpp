// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/AesGcm.h"

#include <QCoreApplication>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace vantrel {

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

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
    if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, nullptr, nullptr, encrypt) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, AesGcm::nonceBytes, nullptr) != 1
        || EVP_CipherInit_ex(context.get(), nullptr, nullptr, bytes(key), nonce, encrypt) != 1)
        return nullptr;
    return context;
}

} // namespace

Result<QByteArray> AesGcm::seal(const QByteArray& key, const QByteArray& plaintext) {
    const std::optional<QByteArray> nonce = randomBytes(nonceBytes);
    if (!nonce)
        return error(Failure::cipherFailure);
    return seal(key, *nonce, plaintext);
}

Result<QByteArray> AesGcm::seal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plaintext) {
    const EVP_CIPHER* cipher = cipherForKey(key);
    if (!cipher)
        return error(Failure::incorrectKeySize);
    if (nonce.size() != nonceBytes)
        return error(Failure::incorrectParameterSize);
    CipherContext context = startCipher(cipher, key, bytes(nonce), 1);
    if (!context)
        return error(Failure::cipherFailure);

    QByteArray combined(nonceBytes + plaintext.size() + tagBytes, Qt::Uninitialized);
    std::copy(nonce.begin(), nonce.end(), combined.begin());
    unsigned char* out = bytes(combined) + nonceBytes;
    int written = 0;
    int finalWritten = 0;
    if ((!plaintext.isEmpty()
         && EVP_EncryptUpdate(context.get(), out, &written, bytes(plaintext), int(plaintext.size())) != 1)
        || EVP_EncryptFinal_ex(context.get(), out + written, &finalWritten) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, out + plaintext.size()) != 1)
        return error(Failure::cipherFailure);
    return combined;
}

Result<QByteArray> AesGcm::open(const QByteArray& key, const QByteArray& combined) {
    const EVP_CIPHER* cipher = cipherForKey(key);
    if (!cipher)
        return error(Failure::incorrectKeySize);
    if (combined.size() < overheadBytes)
        return error(Failure::incorrectParameterSize);
    CipherContext context = startCipher(cipher, key, bytes(combined), 0);
    if (!context)
        return error(Failure::cipherFailure);

    const qsizetype length = combined.size() - overheadBytes;
    const unsigned char* ciphertext = bytes(combined) + nonceBytes;
    QByteArray tag = combined.right(tagBytes);
    QByteArray plaintext(length, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    if (length > 0 && EVP_DecryptUpdate(context.get(), bytes(plaintext), &written, ciphertext, int(length)) != 1)
        return error(Failure::cipherFailure);
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, bytes(tag)) != 1)
        return error(Failure::cipherFailure);
    if (EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + written, &finalWritten) != 1) {
        // Nothing of an unauthenticated plaintext leaves this function.
        OPENSSL_cleanse(plaintext.data(), size_t(plaintext.size()));
        ERR_clear_error();
        return error(Failure::authenticationFailure);
    }
    return plaintext;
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
        return Error::failure(QCoreApplication::translate(
                                  "AesGcm", "The encrypted data could not be opened: it was changed, damaged or "
                                            "sealed with another key."),
                              QStringLiteral("AES-GCM: authentication failed"));
    case Failure::cipherFailure:
        break;
    }
    return Error::failure(QCoreApplication::translate("AesGcm", "The encryption library failed."),
                          QStringLiteral("AES-GCM: OpenSSL call failed"));
}

} // namespace vantrel
