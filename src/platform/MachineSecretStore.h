// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantrel {

/**
 * The machine-wide secret store an administrator provisions for every user of the machine. Read-only to the
 * application. One file per secret, holding the secret's exact bytes:
 *
 *     <root>/<service>/<account>        e.g. /etc/vantrel/keychain/com.vantrel.macos/llm-api-key
 *
 * The root folder, the service folder and the item file are trusted only when they are owned by root and not
 * writable by group or others; anything else is refused (and logged without its content), so an ordinary
 * user cannot plant a key that every other user's application would then trust. Symbolic links are refused.
 *
 * Stateless and thread-safe: every read looks at the file system afresh.
 */
class MachineSecretStore {
public:
    /// The administrator's folder: /etc/vantrel/keychain.
    static QString defaultRoot();

    explicit MachineSecretStore(QString root = defaultRoot());

    /// The item's bytes; nothing when the store, the folder or the item is missing, untrusted or unreadable.
    std::optional<QByteArray> read(const QString& service, const QString& account) const;

    const QString& root() const { return m_root; }

private:
    QString m_root;
};

} // namespace vantrel
