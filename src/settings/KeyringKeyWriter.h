// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "store/KeychainStore.h"

#include <QObject>
#include <QString>

#include <functional>

namespace vantrel {

/**
 * Saves a typed key to the user's keyring, or deletes it there, one write at a time, and keeps the line to
 * show when a key is refused or the keyring fails. A refused key or a failed write emits no saved(), so the
 * field keeps what was typed.
 *
 * GUI thread; the keyring is reached from the thread pool, never blocking the caller.
 */
class KeyringKeyWriter : public QObject {
    Q_OBJECT

public:
    /// The value to store for a typed key, or the line that refuses it.
    using Check = std::function<Result<QString>(const QString& typed)>;

    KeyringKeyWriter(QString account, KeychainStore keychain, Check check, QObject* parent = nullptr);

    /// Ignored while a save or delete is on its way, as is remove().
    void save(const QString& typed);
    void remove();

    /// A save or delete is on its way to the keyring.
    bool isWriting() const { return m_writing; }
    /// Why the last save or delete did not happen; empty when it did.
    const QString& feedback() const { return m_feedback; }
    /// Puts another line (or none) in its place, for an owner's action that reports there too. Emits nothing.
    void setFeedback(QString line) { m_feedback = std::move(line); }
    /// What the last save or delete did, when it happened: the clinician sees it was kept.
    const QString& confirmation() const { return m_confirmation; }

    static QString saveFailure();
    static QString deleteFailure();
    static QString saveConfirmation();
    static QString deleteConfirmation();

Q_SIGNALS:
    /// A save or delete starts, before changed(): what the key's old value showed is stale now.
    void writeStarted();
    void changed();
    /// The key reached the keyring: the field that held it is cleared.
    void saved();
    /// A save or delete ended, done or not; after changed() and saved().
    void writeEnded();

private:
    void write(std::function<bool(const KeychainStore&, const QString& account)> operation, QString failure,
               bool isSave);

    QString m_account;
    KeychainStore m_keychain;
    Check m_check;
    QString m_feedback;
    QString m_confirmation;
    bool m_writing = false;
};

} // namespace vantrel
