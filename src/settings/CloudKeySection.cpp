// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/CloudKeySection.h"

#include "core/Async.h"
#include "enhance/ApiKey.h"

#include <QPointer>

namespace vantrel {

CloudKeySection::CloudKeySection(QString account, KeychainStore keychain, Tester tester, QObject* parent)
    : QObject(parent), m_account(std::move(account)), m_keychain(std::move(keychain)), m_tester(std::move(tester)) {}

void CloudKeySection::save(const QString& typed) {
    if (m_writing)
        return;
    // Cleaned as every reader cleans a stored key, so what is saved is what requests will carry.
    const ApiKey key = ApiKey::fromStored(typed);
    if (key.state() != ApiKey::State::usable) {
        m_feedback = key.state() == ApiKey::State::missing ? blankKeyRefusal() : unusableKeyRefusal();
        Q_EMIT changed();
        return;
    }
    write([value = key.value()](const KeychainStore& keychain, const QString& account) { return keychain.set(account, value); },
          saveFailure(), true);
}

void CloudKeySection::remove() {
    if (m_writing)
        return;
    write([](const KeychainStore& keychain, const QString& account) { return keychain.remove(account); }, deleteFailure(),
          false);
}

void CloudKeySection::write(std::function<bool(const KeychainStore&, const QString&)> operation, QString failure,
                            bool isSave) {
    m_writing = true;
    ++m_writes; // a test still running reports on the key before this write: its row is dropped
    m_feedback.clear();
    m_status.reset();
    Q_EMIT changed();
    runToCompletion<bool>(
        this, [keychain = m_keychain, account = m_account, operation = std::move(operation)] { return operation(keychain, account); },
        [this, failure = std::move(failure), isSave](bool done) {
            m_writing = false;
            if (!done)
                m_feedback = failure;
            Q_EMIT changed();
            if (done && isSave)
                Q_EMIT saved();
        });
}

void CloudKeySection::test() {
    if (m_testing || m_writing)
        return;
    m_testing = true;
    m_status.reset();
    m_feedback.clear();
    Q_EMIT changed();
    runToCompletion<std::optional<QString>>(
        this, [keychain = m_keychain, account = m_account] { return keychain.read(account); },
        [this, writes = m_writes](std::optional<QString> storedKey) {
            // The client may answer while this section is being torn down (it is one of its children).
            m_tester(this, std::move(storedKey), [self = QPointer<CloudKeySection>(this), writes](StatusLine line) {
                if (!self)
                    return;
                if (writes == self->m_writes)
                    self->m_status = std::move(line);
                self->m_testing = false;
                Q_EMIT self->changed();
            });
        });
}

QString CloudKeySection::blankKeyRefusal() { return QStringLiteral("The key is blank, so nothing was saved."); }

QString CloudKeySection::unusableKeyRefusal() {
    return QStringLiteral("The key holds spaces, control or non-ASCII characters that no request can carry, so it was "
                          "not saved. Copy it again from the provider.");
}

QString CloudKeySection::saveFailure() {
    return QStringLiteral("The key was not saved: the desktop keyring refused or did not answer. Unlock the keyring "
                          "and save again.");
}

QString CloudKeySection::deleteFailure() {
    return QStringLiteral("The key was not deleted: the desktop keyring refused or did not answer. Unlock the keyring "
                          "and delete again.");
}

} // namespace vantrel
