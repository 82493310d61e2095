// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/AesGcm.h"
#include "store/HistoryCrypto.h"

#include <QByteArray>

namespace vantrel::test {

/// What a streaming seal hands on, gathered in memory: a sealed file a test writes itself.
template <class Seal>
Result<QByteArray> gathered(const Seal& seal) {
    QByteArray sealed;
    const Result<void> done = seal([&](QByteArrayView piece) {
        sealed.append(piece);
        return Result<void>();
    });
    if (!done)
        return done.error();
    return sealed;
}

/// `plaintext` sealed with the history key, as a save seals it (HistoryCrypto::seal).
inline Result<QByteArray> sealed(const HistoryCrypto& crypto, const QByteArray& plaintext) {
    return gathered([&](const ByteSink& out) { return crypto.seal({plaintext}, out); });
}

/// `plaintext` sealed with `key` (AesGcm::seal).
inline Result<QByteArray> sealed(const QByteArray& key, const QByteArray& plaintext) {
    return gathered([&](const ByteSink& out) { return AesGcm::seal(key, {plaintext}, out); });
}

} // namespace vantrel::test
