// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/KeyringKeyWriter.h"

#include "core/Async.h"

#include <utility>

namespace vantrel {

// Runs keyring writes for one account, one at a time. save() first passes the typed text through
// the check, remove() needs none, and both hand an operation to write(), which runs it off the GUI
// thread and takes its bool back here. m_writing is set and cleared only in write() and makes both
// entry points return early in between.
KeyringKeyWriter::KeyringKeyWriter(QString account, KeychainStore keychain, Check check, QObject* parent)
    : QObject(parent), m_account(std::move(account)), m_keychain(std::move(keychain)), m_check(std::move(check)) {}

void KeyringKeyWriter::save(const QString& typed) {
    if (m_writing)
        return;
    const Result<QString> key = m_check(typed);
    if (!key) {
        // A refusal never reaches write(), so only changed() is emitted and listeners to
        // writeStarted() or writeEnded() hear nothing.
        m_feedback = key.error().message;
        m_confirmation.clear();
        Q_EMIT changed();
        return;
    }
    write([value = key.value()](const KeychainStore& keychain,
                                const QString& account) { return keychain.set(account, value); },
          saveFailure(), true);
}

void KeyringKeyWriter::remove() {
    if (m_writing)
        return;
    write([](const KeychainStore& keychain, const QString& account) { return keychain.remove(account); },
          deleteFailure(), false);
}

void KeyringKeyWriter::write(std::function<bool(const KeychainStore&, const QString&)> operation, QString failure,
                             bool isSave) {
    // Set before the signals, so a slot that calls save() or remove() in response is ignored.
    m_writing = true;
    m_feedback.clear();
    m_confirmation.clear();
    Q_EMIT writeStarted();
    Q_EMIT changed();
    // The operation works on captured copies of the keychain and account, so the other thread does
    // not touch this object's members.
    runToCompletion<bool>(
        this,
        [keychain = m_keychain, account = m_account, operation = std::move(operation)] {
            return operation(keychain, account);
        },
        [this, failure = std::move(failure), isSave](bool done) {
            // Cleared before the signals, so their listeners see the write as over.
            m_writing = false;
            // Both lines were emptied at the start, so just one of them is filled here.
            if (!done)
                m_feedback = failure;
            else
                m_confirmation = isSave ? saveConfirmation() : deleteConfirmation();
            Q_EMIT changed();
            if (done && isSave)
                Q_EMIT saved();
            Q_EMIT writeEnded();
        });
}

QString KeyringKeyWriter::saveFailure() {
    return QStringLiteral("The key was not saved: the desktop keyring refused or did not answer. Unlock the keyring "
                          "and save again.");
}

QString KeyringKeyWriter::saveConfirmation() { return QStringLiteral("Saved to the keyring."); }

QString KeyringKeyWriter::deleteConfirmation() { return QStringLiteral("Deleted from the keyring."); }

QString KeyringKeyWriter::deleteFailure() {
    return QStringLiteral("The key was not deleted: the desktop keyring refused or did not answer. Unlock the keyring "
                          "and delete again.");
}

} // namespace vantrel
