// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/HistoryCrypto.h"
#include "support/MachineSecretFixture.h"

#include <QTemporaryDir>
#include <QUuid>

namespace vantrel::test {

/**
 * A HistoryCrypto over the real keyring under a service name of its own (parallel test processes never
 * share a key), a machine-wide store in a temporary folder and a temporary application-support folder.
 * Removes the user's key when it ends.
 */
class HistoryKeyFixture {
public:
    HistoryKeyFixture()
        : m_keychain(QStringLiteral("com.vantrel.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                     MachineSecretStore(m_machine.root())) {}
    ~HistoryKeyFixture() { m_keychain.remove(account()); }

    HistoryKeyFixture(const HistoryKeyFixture&) = delete;
    HistoryKeyFixture& operator=(const HistoryKeyFixture&) = delete;

    static QString account() { return QString(KeychainAccounts::historyEncryptionKey); }

    HistoryCrypto crypto() const { return HistoryCrypto(m_keychain, m_folder.path()); }
    const KeychainStore& keychain() const { return m_keychain; }
    const MachineSecretFixture& machine() const { return m_machine; }
    QString folder() const { return m_folder.path(); }
    QString path(const QString& fileName) const { return m_folder.filePath(fileName); }

    void storeUserKey(const QByteArray& key) const { m_keychain.set(account(), QString::fromLatin1(key.toBase64())); }
    void provisionMachineKey(const QByteArray& text) const {
        m_machine.provision(m_keychain.service(), account(), text);
    }

private:
    MachineSecretFixture m_machine;
    QTemporaryDir m_folder;
    KeychainStore m_keychain;
};

} // namespace vantrel::test
