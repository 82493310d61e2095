// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "store/ByteSink.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace vantrel {

/**
 * AES-GCM in the combined layout the sealed files use: nonce (12 bytes), ciphertext (as long as the
 * plaintext), tag (16 bytes); no associated data. Keys of 16, 24 or 32 bytes select AES-128, -192 or -256.
 * Stateless and thread-safe.
 */
class AesGcm {
public:
    static constexpr int nonceBytes = 12;
    static constexpr int tagBytes = 16;
    static constexpr int overheadBytes = nonceBytes + tagBytes;

    enum class Failure { incorrectKeySize, incorrectParameterSize, authenticationFailure, cipherFailure };

    /// At most this many ciphertext bytes reach a sink at once; the last piece carries the tag besides.
    static constexpr qsizetype pieceBytes = 256 * 1024;

    /**
     * Seals the plaintext that `parts` join under `key` with a fresh random nonce, in one pass and without
     * joining them, handing the combined bytes to `out` in order a piece at a time: nonce, ciphertext, tag.
     * Nothing reaches `out` when the key or the random source fails; an error of `out` stops the seal and
     * is returned.
     */
    static Result<void> seal(const QByteArray& key, const QList<QByteArrayView>& parts, const ByteSink& out);
    /// seal() with the given 12-byte nonce (known-answer tests; never reuse a nonce under one key).
    static Result<void> seal(const QByteArray& key, const QByteArray& nonce, const QList<QByteArrayView>& parts,
                             const ByteSink& out);
    /// Opens combined bytes, in their own buffer when `combined` holds the only reference to it; fewer than
    /// 28 bytes, a wrong key or any altered byte fail.
    static Result<QByteArray> open(const QByteArray& key, QByteArray combined);

    /// `count` bytes from the system's cryptographically secure source; nothing when it fails.
    static std::optional<QByteArray> randomBytes(int count);

    static Error error(Failure failure);
};

} // namespace vantrel
