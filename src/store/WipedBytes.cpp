// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/WipedBytes.h"

#include <openssl/crypto.h>
#include <utility>

namespace vantrel {

std::shared_ptr<const QByteArray> wipedWhenReleased(QByteArray bytes) {
    return {new QByteArray(std::move(bytes)), [](const QByteArray* owned) {
                if (owned->isDetached()) // never a buffer another copy still reads
                    OPENSSL_cleanse(const_cast<char*>(owned->constData()), size_t(owned->size()));
                delete owned;
            }};
}

} // namespace vantrel
