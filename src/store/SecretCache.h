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
 * through KeychainStore updates the entry). Values stay in memory only and are never logged.
 *
 * Process-wide and thread-safe.
 */
class SecretCache {
public:
    static SecretCache& instance();

    /// What the keyring said of an item: nothing yet, that it is missing, or its value.
    struct Known {
        bool isKnown = false;
        std::optional<QString> value; ///< none: missing (or not known)
    };

    Known lookup(const QString& service, const QString& account) const;
    /// What a read found (none: the item is missing), kept unless a write or deletion said otherwise
    /// meanwhile: a read that was started earlier never overrides them.
    void storeRead(const QString& service, const QString& account, const std::optional<QString>& value);
    /// A write's value.
    void store(const QString& service, const QString& account, const QString& value);
    /// A deletion: the keyring holds no such item.
    void storeMissing(const QString& service, const QString& account);
    /// Nothing is known any more: the next read asks the keyring.
    void forget(const QString& service, const QString& account);

private:
    mutable QMutex m_mutex;
    // By service and account; none: the item is missing. Guarded by m_mutex.
    QHash<std::pair<QString, QString>, std::optional<QString>> m_values;
};

} // namespace vantrel
