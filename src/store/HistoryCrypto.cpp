// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/HistoryCrypto.h"

#include "resources/AppIconLocator.h"
#include "store/AesGcm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/crypto.h>

namespace vantrel {

namespace {

constexpr int keyBytes = 32;

/// Standard base64 with padding and nothing else: no white space, no line breaks.
std::optional<QByteArray> strictBase64(const QString& text) {
    static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"));
    if (text.size() % 4 != 0 || !alphabet.match(text).hasMatch())
        return std::nullopt;
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

/// Wipes the key's bytes when the scope ends.
struct KeyWipe {
    QByteArray& key;
    ~KeyWipe() {
        if (key.isDetached()) // a shared buffer is wiped by its last owner
            OPENSSL_cleanse(key.data(), size_t(key.size()));
    }
};

} // namespace

HistoryCrypto::HistoryCrypto() : HistoryCrypto(KeychainStore(), appSupportDirectory()) {}

HistoryCrypto::HistoryCrypto(KeychainStore keychain, QString folder)
    : m_keychain(std::move(keychain)), m_folder(std::move(folder)) {}

Result<QByteArray> HistoryCrypto::seal(const QByteArray& plaintext) const {
    std::optional<QByteArray> key = readKey();
    if (!key) {
        if (hasSealedFiles())
            return error(CryptoError::keyUnavailable);
        Result<QByteArray> made = makeKey();
        if (!made)
            return made.error();
        key = std::move(made).value();
    }
    KeyWipe wipe{*key};
    return AesGcm::seal(*key, plaintext);
}

Result<QByteArray> HistoryCrypto::open(const QByteArray& sealed) const {
    std::optional<QByteArray> key = readKey();
    if (!key)
        return error(CryptoError::keyUnavailable);
    KeyWipe wipe{*key};
    return AesGcm::open(*key, sealed);
}

bool HistoryCrypto::hasSealedFiles() const {
    return QFileInfo::exists(filePath(historyFileName)) || QFileInfo::exists(filePath(smartEditsFileName));
}

QString HistoryCrypto::filePath(const QString& fileName) const { return QDir(m_folder).filePath(fileName); }

std::optional<QByteArray> HistoryCrypto::readKey() const {
    const std::optional<QString> text = m_keychain.read(QString(KeychainAccounts::historyEncryptionKey));
    if (!text)
        return std::nullopt;
    return strictBase64(*text);
}

Result<QByteArray> HistoryCrypto::makeKey() const {
    std::optional<QByteArray> key = AesGcm::randomBytes(keyBytes);
    if (!key)
        return error(CryptoError::sealFailed);
    const bool written =
        m_keychain.set(QString(KeychainAccounts::historyEncryptionKey), QString::fromLatin1(key->toBase64()));
    // A machine-wide item would win on the next read: only a key the keyring took and that reads back the
    // way every later open will read it may seal anything.
    std::optional<QByteArray> stored = written ? readKey() : std::nullopt;
    const bool usable = stored && *stored == *key;
    if (stored)
        OPENSSL_cleanse(stored->data(), size_t(stored->size()));
    if (!usable) {
        OPENSSL_cleanse(key->data(), size_t(key->size()));
        return error(CryptoError::keyUnavailable);
    }
    return std::move(*key);
}

Error HistoryCrypto::error(CryptoError error) {
    switch (error) {
    case CryptoError::sealFailed:
        return Error::failure(QCoreApplication::translate("HistoryCrypto", "Could not encrypt local data."),
                              QStringLiteral("history key: random source failed"));
    case CryptoError::keyUnavailable:
        break;
    }
    return Error::failure(QCoreApplication::translate(
                              "HistoryCrypto",
                              "The encryption key for your saved notes could not be read from your keyring (Secret Service)."),
                          QStringLiteral("history key: missing or unreadable"));
}

} // namespace vantrel
