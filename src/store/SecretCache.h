// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>
#include <utility>

namespace vantrel {

/**
 * The user's keyring items read or written during this process, by service and account, so each secret
 * reaches the keyring once. Only values the keyring confirmed are kept; a missing item is not remembered,
 * so a key added later is still found. Values stay in memory only and are never logged.
 *
 * Process-wide and thread-safe.
 */
class SecretCache {
public:
    static SecretCache& instance();

    std::optional<QString> find(const QString& service, const QString& account) const;
    void store(const QString& service, const QString& account, const QString& value);
    void forget(const QString& service, const QString& account);

private:
    mutable QMutex m_mutex;
    QHash<std::pair<QString, QString>, QString> m_values; // by service and account; guarded by m_mutex
};

} // namespace vantrel
