// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/HistoryCrypto.h"

#include "resources/AppIconLocator.h"
#include "store/AesGcm.h"
#include "store/KeyringLockState.h"
#include "store/SecretCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <openssl/crypto.h>

namespace vantrel {

namespace {

constexpr int keyBytes = 32;

const QString keyNotInKeyringDetail = QStringLiteral("history key: not in the unlocked keyring");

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

Result<void> HistoryCrypto::seal(const QList<QByteArrayView>& parts, const ByteSink& out) const {
    Result<QByteArray> key = readKey();
    if (!key) {
        // Only a keyring that answered it has no key may get a new one.
        if (key.error() != error(CryptoError::keyUnavailable) || hasSealedFiles())
            return key.error();
        key = makeKeyOnce();
        if (!key)
            return key.error();
    }
    KeyWipe wipe{key.value()};
    return AesGcm::seal(key.value(), parts, out);
}

Result<QByteArray> HistoryCrypto::open(QByteArray sealed) const {
    Result<QByteArray> key = readKey();
    if (!key)
        return key.error();
    KeyWipe wipe{key.value()};
    return AesGcm::open(key.value(), std::move(sealed));
}

bool HistoryCrypto::isKeyringSlow(const Error& failure) { return failure == error(CryptoError::keyringSlow); }

bool HistoryCrypto::isKeyMissing(const Error& failure) {
    return failure == error(CryptoError::keyUnavailable) || failure == error(CryptoError::keyringRefused);
}

bool HistoryCrypto::isKeyNotInKeyring(const Error& failure) { return failure.detail == keyNotInKeyringDetail; }

bool HistoryCrypto::hasSealedFiles() const { return !sealedFileNames().isEmpty(); }

QStringList HistoryCrypto::sealedFileNames() const {
    QStringList names;
    for (const QString& name : {historyFileName, smartEditsFileName, sessionRecoveryFileName})
        if (QFileInfo::exists(filePath(name)))
            names.append(name);
    return names;
}

QString HistoryCrypto::filePath(const QString& fileName) const { return QDir(m_folder).filePath(fileName); }

Result<QByteArray> HistoryCrypto::readKey() const {
    using Found = KeychainStore::ItemRead::Found;
    const KeychainStore::ItemRead read = m_keychain.readSystemFirst(QString(KeychainAccounts::historyEncryptionKey));
    switch (read.found) {
    case Found::value:
        break;
    case Found::unanswered:
        return error(CryptoError::keyringSlow);
    case Found::refused:
        return error(CryptoError::keyringRefused);
    case Found::missing:
        // A locked keyring answers as one without the item. While a sealed file needs the key that answer is
        // declined, not final: kept until the clinician asks for the keyring again (forgetDeclined()), so
        // each save does not ask it anew.
        if (const QStringList sealed = sealedFileNames(); !sealed.isEmpty()) {
            // An unlocked keyring that answers it has no key holds none: the files' key is elsewhere, and asking
            // again changes nothing.
            if (keyringIsUnlocked() == true)
                return error(CryptoError::keyNotInKeyring, sealed);
            SecretCache::instance().storeDeclined(m_keychain.service(), QString(KeychainAccounts::historyEncryptionKey),
                                                  SecretCache::Declined::failed);
        }
        return error(CryptoError::keyUnavailable);
    }
    std::optional<QByteArray> key = read.value ? strictBase64(*read.value) : std::nullopt;
    if (!key)
        return error(CryptoError::keyUnavailable);
    return std::move(*key);
}

Result<QByteArray> HistoryCrypto::makeKeyOnce() const {
    // Two files sealed at once before there is a key (the history and the recovery copy) share the one the first
    // made: a second key would replace it in the keyring, and what the first sealed could never be opened.
    static QMutex making;
    const QMutexLocker locked(&making);
    Result<QByteArray> made = readKey();
    if (made || made.error() != error(CryptoError::keyUnavailable) || hasSealedFiles())
        return made;
    return makeKey();
}

Result<QByteArray> HistoryCrypto::makeKey() const {
    std::optional<QByteArray> key = AesGcm::randomBytes(keyBytes);
    if (!key)
        return error(CryptoError::sealFailed);
    const bool written =
        m_keychain.set(QString(KeychainAccounts::historyEncryptionKey), QString::fromLatin1(key->toBase64()));
    // A machine-wide item would win on the next read: only a key the keyring took and that reads back the
    // way every later open will read it may seal anything.
    Result<QByteArray> stored = written ? readKey() : Result<QByteArray>(error(CryptoError::keyUnavailable));
    const bool usable = stored && stored.value() == *key;
    if (stored)
        OPENSSL_cleanse(stored.value().data(), size_t(stored.value().size()));
    if (!usable) {
        OPENSSL_cleanse(key->data(), size_t(key->size()));
        return error(CryptoError::keyUnavailable);
    }
    return std::move(*key);
}

Error HistoryCrypto::error(CryptoError error, const QStringList& sealedFiles) {
    switch (error) {
    case CryptoError::keyNotInKeyring: {
        const QString last = sealedFiles.isEmpty() ? QString() : sealedFiles.last();
        const QString files =
            sealedFiles.size() > 1
                ? QCoreApplication::translate("HistoryCrypto", "%1 and %2")
                      .arg(sealedFiles.mid(0, sealedFiles.size() - 1).join(QStringLiteral(", ")), last)
                : last;
        return Error::failure(
            QCoreApplication::translate("HistoryCrypto",
                                        "The key that sealed %1 is not in your keyring; it may come from another "
                                        "computer or an earlier keyring. Set %2 aside, so a new key can be made.")
                .arg(files, sealedFiles.size() > 1 ? QCoreApplication::translate("HistoryCrypto", "them")
                                                   : QCoreApplication::translate("HistoryCrypto", "it")),
            keyNotInKeyringDetail);
    }
    case CryptoError::sealFailed:
        return Error::failure(QCoreApplication::translate("HistoryCrypto", "Could not encrypt local data."),
                              QStringLiteral("history key: random source failed"));
    case CryptoError::keyringSlow:
        return Error::failure(
            QCoreApplication::translate("HistoryCrypto", "Waiting for your keyring to hand over the encryption key for "
                                                         "your saved notes. Choose Try Again, then unlock it when your "
                                                         "desktop asks for its password."),
            QStringLiteral("history key: the keyring did not answer in time"));
    case CryptoError::keyringRefused:
        return Error::failure(QCoreApplication::translate(
                                  "HistoryCrypto", "Your keyring is locked or refused the encryption key for your "
                                                   "saved notes. Unlock it, then try again."),
                              QStringLiteral("history key: the keyring refused the read"));
    case CryptoError::keyUnavailable:
        break;
    }
    return Error::failure(
        QCoreApplication::translate(
            "HistoryCrypto",
            "The encryption key for your saved notes could not be read from your keyring (Secret Service). "
            "If it is locked, unlock it, then try again."),
        QStringLiteral("history key: missing or unreadable"));
}

} // namespace vantrel
