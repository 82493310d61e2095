// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QElapsedTimer>

#include <cstdio>
#include <openssl/evp.h>
#include <utility>

namespace vantrel::bench {

/// OpenSSL alone: one AES-256-GCM encryption and decryption over `plaintext`, in milliseconds.
inline std::pair<double, double> rawGcm(const QByteArray& key, const QByteArray& plaintext) {
    // The key must hold at least 32 bytes, because AES-256 reads that many through this pointer
    // whatever the array's size.
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const unsigned char nonce[12] = {};
    // Filled, so page faults of fresh memory are not timed as cipher work.
    QByteArray out(plaintext.size(), '\0');
    QByteArray back(plaintext.size(), '\0');
    unsigned char tag[16];
    int length = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();

    QElapsedTimer timer;
    timer.start();
    // The timed span covers key setup and the tag as well as the text, so a short plaintext shows
    // proportionally more fixed cost.
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, k, nonce);
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &length,
                      reinterpret_cast<const unsigned char*>(plaintext.constData()), int(plaintext.size()));
    // GCM has no padding to flush, so this writes no bytes; it completes the tag and must come
    // before the tag is fetched.
    EVP_EncryptFinal_ex(context, nullptr, &length);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, tag);
    const double sealMs = double(timer.nsecsElapsed()) / 1e6;

    timer.restart();
    EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, k, nonce);
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(back.data()), &length,
                      reinterpret_cast<const unsigned char*>(out.constData()), int(out.size()));
    // The expected tag has to be in place before the final call, which compares it and reports a
    // mismatch through its result.
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag);
    const bool ok = EVP_DecryptFinal_ex(context, nullptr, &length) == 1;
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    EVP_CIPHER_CTX_free(context);
    // Checked after both readings are taken, so the comparison is not timed; a failure is only
    // printed and the times are still returned.
    if (!ok || back != plaintext)
        std::printf("raw AES-256-GCM round trip FAILED\n");
    return {sealMs, openMs};
}

} // namespace vantrel::bench
