// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/KeychainAccounts.h"
#include "platform/MachineSecretStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

/**
 * Small secrets (API keys, tokens, the history key) as text items addressed by service and account.
 *
 * The user's items live in the Secret Service (the desktop keyring); the machine-wide items in the
 * read-only MachineSecretStore an administrator provisions. Writes and deletions touch only the user's
 * keyring.
 *
 * The keyring is reached only from KeyringWorker's thread. What a read, write or deletion learnt of a user
 * item (its value, or that it is missing) is kept in memory for the rest of the process (SecretCache), so a
 * secret reaches the keyring once; writes and deletions through any KeychainStore keep that knowledge
 * current, while an item changed by another program meanwhile is not seen. A read the keyring declined or left
 * unanswered is remembered the same way until SecretCache::forgetDeclined(), so a locked keyring prompts once.
 * Values are never logged.
 *
 * Reads report no error: a read that fails yields nothing (the cause goes to the log category, never the
 * secret). Each keyring call waits at most `timeoutMs`, so a locked keyring that asks for a password cannot
 * hang the caller.
 *
 * Threads: any thread but the keyring's own. get(), set() and remove() block the caller (no event loop
 * runs, so nothing re-enters it) until the keyring thread answers; an item already known is answered at
 * once. The GUI thread never waits: it warms the memory with prefetch() and reads with readKnown().
 */
class KeychainStore {
public:
    static constexpr int defaultTimeoutMs = 5000;

    /// A read of the user's item, and when it yields nothing, why.
    struct ItemRead {
        enum class Found {
            value,
            missing,   ///< the keyring has no such item, or no keyring could be reached
            refused,   ///< the keyring denied access (a locked one does), or the value is not UTF-8
            unanswered ///< no answer within the time-out: a keyring waiting for its password, say
        };
        std::optional<QString> value;
        Found found = Found::missing;
    };

    explicit KeychainStore(QString service = QString(KeychainAccounts::service),
                           MachineSecretStore machineStore = MachineSecretStore(), int timeoutMs = defaultTimeoutMs);

    /// The user's item as text; nothing when missing, unreadable, or not valid UTF-8.
    std::optional<QString> get(const QString& account) const;
    /// get(), saying why nothing came.
    ItemRead lookup(const QString& account) const;
    /// The machine-wide item as text; nothing when the store or item is missing, untrusted or not UTF-8.
    std::optional<QString> getFromSystemKeychain(const QString& account) const;
    /// Replaces the user's item with `value` (see replaceItem()); false when the keyring refused or did not
    /// answer, and then the item keeps the value it had unless the keyring also refused to have it put back.
    bool set(const QString& account, const QString& value) const;
    /// Deletes the user's item; a missing item is no error. False when the keyring refused or did not answer.
    bool remove(const QString& account) const;

    /**
     * The secret as its readers see it: the history key and the language-model API keys are read from the
     * machine-wide store first, every other account from the user's keyring first; the second source is
     * asked only when the first yields nothing.
     */
    std::optional<QString> read(const QString& account) const;
    /// read() for an account whose machine-wide item wins, saying why nothing came from the user's keyring.
    ItemRead readSystemFirst(const QString& account) const;
    /**
     * read() without waiting: the user's item as far as this process knows it. One not known yet counts as
     * missing this time, and a read of it starts in the background so a later call knows.
     */
    std::optional<QString> readKnown(const QString& account) const;
    /// Whether `account` is one whose machine-wide item wins over the user's.
    static bool readsSystemFirst(const QString& account);

    /// Starts reading the user's items into memory without waiting, so later reads find them there.
    void prefetch(const QStringList& accounts) const;

    const QString& service() const { return m_service; }

private:
    /// Writes the user's item, as text (UTF-8 `bytes`) or as bytes, leaving the memory copy alone.
    bool writeItem(const QString& account, const QByteArray& bytes, bool asBytes) const;
    /// The user's item as the keyring holds it now, bypassing the memory copy.
    std::optional<QByteArray> readItem(const QString& account) const;

    QString m_service;
    MachineSecretStore m_machineStore;
    int m_timeoutMs;
};

} // namespace vantrel
