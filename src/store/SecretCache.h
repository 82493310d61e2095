// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>
#include <utility>

namespace vantrel {

/**
 * The user's keyring items read, written or deleted during this process, by service and account, so each
 * secret reaches the keyring once. Only what the keyring confirmed is kept: a value, or that the item is
 * missing (so a key the clinician never saved costs no keyring call at each use; saving or deleting it
 * through KeychainStore updates the entry). A read the keyring declined (refused, failed or left unanswered, as
 * when its unlock prompt is cancelled or ignored) is kept too, so a locked keyring prompts once, not at each
 * use, until forgetDeclined(). Values stay in memory only and are never logged.
 *
 * Process-wide and thread-safe.
 */
class SecretCache {
public:
    static SecretCache& instance();

    /// Why the keyring gave no answer to a read.
    enum class Declined { no, refused, failed, unanswered };

    /// What the keyring said of an item: nothing yet, that it is missing or declined the read, or its value.
    struct Known {
        bool isKnown = false;
        std::optional<QString> value; ///< none: missing, declined (or not known)
        Declined declined = Declined::no;
    };

    Known lookup(const QString& service, const QString& account) const;
    /// What a read found (none: the item is missing), kept unless a write or deletion said otherwise
    /// meanwhile: a read that was started earlier never overrides them.
    void storeRead(const QString& service, const QString& account, const std::optional<QString>& value);
    /// A write's value.
    void store(const QString& service, const QString& account, const QString& value);
    /// A deletion: the keyring holds no such item.
    void storeMissing(const QString& service, const QString& account);
    /// A read the keyring declined: the item's reads answer `why` until forgetDeclined() or a write says more.
    void storeDeclined(const QString& service, const QString& account, Declined why);
    /// Nothing is known any more: the next read asks the keyring.
    void forget(const QString& service, const QString& account);
    /// The clinician asks for the keyring again: every item it declined is read from it once more.
    void forgetDeclined();

private:
    mutable QMutex m_mutex;
    // By service and account; none: the item is missing. Guarded by m_mutex.
    QHash<std::pair<QString, QString>, std::optional<QString>> m_values;
    QHash<std::pair<QString, QString>, Declined> m_declined; // never also in m_values; guarded by m_mutex
};

} // namespace vantrel
