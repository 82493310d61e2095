// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "store/ByteSink.h"
#include "store/KeychainStore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace vantrel {

/**
 * Owner of the history key, the one AES-GCM key that seals the local files holding clinical text
 * ("dictationHistory.enc", "smartEdits.enc" and the recovery copy "openSession.enc" in the application-support
 * folder).
 *
 * The key is 32 random bytes kept as base64 text under the account "history-encryption-key", read from the
 * machine-wide store first and the user's keyring second. It is made only by a seal that finds no readable
 * key while no sealed file exists (an unlocked keyring without it, while one does, is keyNotInKeyring: the files are
 * someone else's to open, and they must be set aside before a key is made), and it is used only once it reads back from
 * the keyring: a key that could not be stored would seal data nobody could open again. Opening never makes a key.
 * Nothing here logs or shows anything; every failure is returned.
 *
 * Keeps no state of its own; the key is read through KeychainStore, which keeps it in memory after the
 * first read. Any thread but the GUI thread: the first read of the key waits for the keyring.
 */
class HistoryCrypto {
public:
    enum class CryptoError {
        sealFailed,
        keyUnavailable,  ///< no usable key: missing, or not a key
        keyringRefused,  ///< the keyring answered with an error, as a locked one does
        keyringSlow,     ///< the keyring did not answer in time: asking again may succeed
        keyNotInKeyring, ///< an unlocked keyring holds no key while sealed files exist: their key is elsewhere
    };

    static inline const QString historyFileName = QStringLiteral("dictationHistory.enc");
    static inline const QString smartEditsFileName = QStringLiteral("smartEdits.enc");
    static inline const QString sessionRecoveryFileName = QStringLiteral("openSession.enc");

    /// The application's: the user's keyring under "com.vantrel.macos" and the application-support folder.
    HistoryCrypto();
    HistoryCrypto(KeychainStore keychain, QString folder);

    /**
     * Seals the plaintext `parts` join with the history key straight into `out` (AesGcm::seal), making the key
     * when none is readable and no sealed file exists. Without a key nothing reaches `out`.
     */
    Result<void> seal(const QList<QByteArrayView>& parts, const ByteSink& out) const;
    /// Opens with the history key, in the sealed bytes' own buffer when nothing else shares it; never makes a key.
    Result<QByteArray> open(QByteArray sealed) const;
    /// Whether `failure` came from a keyring too slow to answer, rather than one without a key.
    static bool isKeyringSlow(const Error& failure);
    /// Whether `failure` means no key could be had (none readable, or a locked keyring): what it sealed may be whole.
    static bool isKeyMissing(const Error& failure);
    /// Whether `failure` means the keyring is unlocked and holds no key for the sealed files there are: the key
    /// that sealed them is elsewhere, and only setting them aside (setAsideSealedFiles()) lets a new one be made.
    static bool isKeyNotInKeyring(const Error& failure);
    /// Whether any sealed file exists (their backups do not count).
    bool hasSealedFiles() const;
    /// The sealed files there are, by name (their backups do not count).
    QStringList sealedFileNames() const;

    QString filePath(const QString& fileName) const;
    /// The error's text; keyNotInKeyring names `sealedFiles`, the files its key sealed.
    static Error error(CryptoError error, const QStringList& sealedFiles = {});

private:
    Result<QByteArray> readKey() const;
    /// makeKey(), unless another seal of this process made one meanwhile: that one is read instead.
    Result<QByteArray> makeKeyOnce() const;
    Result<QByteArray> makeKey() const;

    KeychainStore m_keychain;
    QString m_folder;
};

} // namespace vantrel
