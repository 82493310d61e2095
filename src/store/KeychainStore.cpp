// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/KeychainStore.h"

#include "core/Log.h"

#include <QEventLoop>
#include <QStringDecoder>
#include <QTimer>

#include <qt6keychain/keychain.h>

VANTREL_LOG_CATEGORY(lcKeychain, "KeychainStore")

namespace vantrel {

namespace {

std::optional<QString> utf8Text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

/// Runs `job` to its end or until `timeoutMs` passes; false on a time-out. The job deletes itself.
/// Handlers connected to its finished() signal before the call run first and copy what they need.
bool runJob(QKeychain::Job* job, int timeoutMs) {
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        // The job may still finish later: its handlers refer to the caller's stack, so cut them off.
        QObject::disconnect(job, &QKeychain::Job::finished, nullptr, nullptr);
        qCWarning(lcKeychain) << "the keyring did not answer within" << timeoutMs << "ms";
    }
    return finished;
}

void logFailure(const char* operation, const QString& account, const QKeychain::Job& job) {
    qCWarning(lcKeychain) << operation << "of" << account << "failed:" << job.error() << job.errorString();
}

} // namespace

KeychainStore::KeychainStore(QString service, MachineSecretStore machineStore, int timeoutMs)
    : m_service(std::move(service)), m_machineStore(std::move(machineStore)), m_timeoutMs(timeoutMs) {}

std::optional<QString> KeychainStore::get(const QString& account) const {
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(account);
    QByteArray data;
    QKeychain::Error error = QKeychain::OtherError;
    QObject::connect(job, &QKeychain::Job::finished, job, [&](QKeychain::Job*) {
        error = job->error();
        if (error == QKeychain::NoError)
            data = job->binaryData();
        else if (error != QKeychain::EntryNotFound)
            logFailure("reading", account, *job);
    });
    if (!runJob(job, m_timeoutMs) || error != QKeychain::NoError)
        return std::nullopt;
    return utf8Text(data);
}

std::optional<QString> KeychainStore::getFromSystemKeychain(const QString& account) const {
    const std::optional<QByteArray> bytes = m_machineStore.read(m_service, account);
    if (!bytes)
        return std::nullopt;
    return utf8Text(*bytes);
}

void KeychainStore::set(const QString& account, const QString& value) const {
    remove(account);
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(account);
    job->setTextData(value); // stored as plain text, so the desktop's keyring tools show it as it is
    QObject::connect(job, &QKeychain::Job::finished, job, [&](QKeychain::Job*) {
        if (job->error() != QKeychain::NoError)
            logFailure("writing", account, *job);
    });
    runJob(job, m_timeoutMs);
}

void KeychainStore::remove(const QString& account) const {
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(account);
    QObject::connect(job, &QKeychain::Job::finished, job, [&](QKeychain::Job*) {
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
            logFailure("deleting", account, *job);
    });
    runJob(job, m_timeoutMs);
}

std::optional<QString> KeychainStore::read(const QString& account) const {
    if (readsSystemFirst(account)) {
        if (std::optional<QString> value = getFromSystemKeychain(account))
            return value;
        return get(account);
    }
    if (std::optional<QString> value = get(account))
        return value;
    return getFromSystemKeychain(account);
}

bool KeychainStore::readsSystemFirst(const QString& account) {
    using namespace KeychainAccounts;
    return account == historyEncryptionKey || account == llmApiKey || account == bedrockApiKey;
}

} // namespace vantrel
