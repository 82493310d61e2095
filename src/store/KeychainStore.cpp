// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/KeychainStore.h"

#include "core/Log.h"
#include "store/ItemReplacement.h"
#include "store/KeyringWorker.h"
#include "store/SecretCache.h"

#include <QHash>
#include <QStringDecoder>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <chrono>
#include <future>
#include <memory>
#include <utility>

// Answers secret reads from SecretCache where it can, and otherwise turns each request into a
// QtKeychain job on the keyring thread. A blocking call posts its work there and waits on a
// future, which the job's end or its time-out fulfils; prefetch() posts the same read and waits
// for nothing. Reads of one item that overlap share a single job. The keyring thread records what
// a read or deletion learnt before it answers, while set() records its outcome on the caller's
// thread once all its steps are over.
VANTREL_LOG_CATEGORY(lcKeychain, "KeychainStore")

namespace vantrel {

namespace {

using ItemAnswer = std::function<void(KeychainStore::ItemRead)>;

/// What this process already knows of an item, as a read's answer.
KeychainStore::ItemRead knownRead(const SecretCache::Known& known) {
    using Found = KeychainStore::ItemRead::Found;
    using Declined = SecretCache::Declined;
    // A remembered decline gives the answer its first read gave. That is why failed becomes
    // missing: readUserItem() reports any error other than a denial as missing too.
    switch (known.declined) {
    case Declined::refused:
        return {std::nullopt, Found::refused};
    case Declined::unanswered:
        return {std::nullopt, Found::unanswered};
    case Declined::failed:
        return {std::nullopt, Found::missing};
    case Declined::no:
        break;
    }
    // An item that holds an empty text still has a value here; only an absent optional means the
    // keyring has no such item.
    return {known.value, known.value ? Found::value : Found::missing};
}

// Strict decoding: one malformed sequence rejects the whole value, so a damaged secret is not
// passed on with replacement characters in it. Empty input gives an empty text, not nothing.
std::optional<QString> utf8Text(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end an error instead of a remainder kept for a
    // next call: the single byte 0xC3 gives nothing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result becomes a QString, so hasError() has to be asked
    // after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void logFailure(const char* operation, const QString& account, const QKeychain::Job& job) {
    qCWarning(lcKeychain) << operation << "of" << account << "failed:" << job.error() << job.errorString();
}

/// Starts `job` on the keyring thread. `finished` runs there exactly once: with the job when it ends, or
/// with nothing once `timeoutMs` has passed. The job deletes itself.
void runJob(QKeychain::Job* job, int timeoutMs, std::function<void(const QKeychain::Job*)> finished) {
    // Shared by the two callbacks below, which both hold a copy of `answer`. It needs no lock,
    // since the job and its timer run on the same thread.
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered, finished = std::move(finished)](const QKeychain::Job* ended) {
        if (!std::exchange(*answered, true))
            finished(ended);
    };
    QObject::connect(job, &QKeychain::Job::finished, job, [answer](QKeychain::Job* ended) { answer(ended); });
    // With the job as context, the timer dies with a job that ended in time. A time-out does not
    // cancel the job: it runs on, and its late end finds the flag set and is dropped.
    QTimer::singleShot(timeoutMs, job, [answer, timeoutMs] {
        qCWarning(lcKeychain) << "the keyring did not answer within" << timeoutMs << "ms";
        answer(nullptr);
    });
    job->setAutoDelete(true);
    job->start();
}

/// Posts `start` to the keyring thread and waits, without an event loop, for the value it answers with.
template <class T>
T awaitKeyring(int timeoutMs, T fallback, std::function<void(std::function<void(T)>)> start) {
    // On the keyring thread this would wait for work that can start only after the wait is over.
    Q_ASSERT(!KeyringWorker::instance().isCurrentThread());
    // Shared with the posted work, so an answer that comes after the caller gave up still has a
    // promise to go to. It may be set only once, which runJob() ensures for the jobs started here.
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> answer = promise->get_future();
    KeyringWorker::instance().post(
        [promise, start = std::move(start)] { start([promise](T value) { promise->set_value(std::move(value)); }); });
    // The job's own time-out answers first; this bound only covers a keyring thread that has stopped.
    if (answer.wait_for(std::chrono::milliseconds(timeoutMs + 1000)) != std::future_status::ready)
        return fallback;
    return answer.get();
}

/// Reads still waiting for the keyring, by service and account; keyring thread only.
QHash<std::pair<QString, QString>, QList<ItemAnswer>>& readsInFlight() {
    static QHash<std::pair<QString, QString>, QList<ItemAnswer>> reads;
    return reads;
}

/// On the keyring thread: answers from memory, or joins the read in flight, or starts one.
void readUserItem(const QString& service, const QString& account, int timeoutMs, ItemAnswer answer) {
    using Found = KeychainStore::ItemRead::Found;
    // Asked again although lookup() has already looked: work posted earlier, such as a prefetch()
    // of the same account, may have filled the memory in the meantime.
    if (const SecretCache::Known known = SecretCache::instance().lookup(service, account); known.isKnown)
        return answer(knownRead(known));
    const std::pair<QString, QString> key(service, account);
    // The first reader makes the list one long and goes on to start the job; a second makes it two
    // long and leaves, to be answered by that same job.
    QList<ItemAnswer>& waiting = readsInFlight()[key];
    waiting.append(std::move(answer));
    if (waiting.size() > 1)
        return;
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    runJob(job, timeoutMs, [key](const QKeychain::Job* ended) {
        using Declined = SecretCache::Declined;
        SecretCache& cache = SecretCache::instance();
        // A keyring whose unlock prompt was cancelled or not answered is asked again only when the clinician
        // says so, or each read would bring its prompt back over the window.
        KeychainStore::ItemRead read{std::nullopt, Found::unanswered};
        if (ended && ended->error() == QKeychain::NoError) {
            read.value = utf8Text(static_cast<const QKeychain::ReadPasswordJob*>(ended)->binaryData());
            // Bytes that are not UTF-8 count as refused and are not remembered, so the next read
            // asks the keyring again.
            read.found = read.value ? Found::value : Found::refused;
            if (read.value)
                cache.storeRead(key.first, key.second, read.value);
        } else if (ended) {
            const QKeychain::Error error = ended->error();
            const bool denied = error == QKeychain::AccessDenied || error == QKeychain::AccessDeniedByUser;
            read.found = denied ? Found::refused : Found::missing;
            // A missing item is a real answer and stays known, whereas other errors are stored as
            // declined and can be cleared to be asked again.
            if (error == QKeychain::EntryNotFound) {
                cache.storeRead(key.first, key.second, std::nullopt);
            } else {
                logFailure("reading", key.second, *ended);
                cache.storeDeclined(key.first, key.second, denied ? Declined::refused : Declined::failed);
            }
        } else {
            cache.storeDeclined(key.first, key.second, Declined::unanswered);
        }
        // The list is taken out before anyone is answered, so a read that arrives later starts a
        // new job instead of joining one that has ended. The memory is already up to date when the
        // waiters run.
        for (const ItemAnswer& waiter : readsInFlight().take(key))
            waiter(read);
    });
}

} // namespace

KeychainStore::KeychainStore(QString service, MachineSecretStore machineStore, int timeoutMs)
    : m_service(std::move(service)), m_machineStore(std::move(machineStore)), m_timeoutMs(timeoutMs) {}

std::optional<QString> KeychainStore::get(const QString& account) const { return lookup(account).value; }

KeychainStore::ItemRead KeychainStore::lookup(const QString& account) const {
    if (const SecretCache::Known known = SecretCache::instance().lookup(m_service, account); known.isKnown)
        return knownRead(known);
    // The fallback is returned without being stored, so a later lookup tries again.
    return awaitKeyring<ItemRead>(m_timeoutMs, ItemRead{std::nullopt, ItemRead::Found::unanswered},
                                  [service = m_service, account, timeoutMs = m_timeoutMs](ItemAnswer answer) {
                                      readUserItem(service, account, timeoutMs, std::move(answer));
                                  });
}

// Reads the store on the calling thread at each call; SecretCache plays no part.
std::optional<QString> KeychainStore::getFromSystemKeychain(const QString& account) const {
    const std::optional<QByteArray> bytes = m_machineStore.read(m_service, account);
    if (!bytes)
        return std::nullopt;
    return utf8Text(*bytes);
}

bool KeychainStore::set(const QString& account, const QString& value) const {
    // The callbacks may capture by reference because replaceItem() has finished with them when it
    // returns.
    const bool written = replaceItem(ItemCalls{
                                         [&] { return readItem(account); },
                                         [&](const QByteArray& text) { return writeItem(account, text, false); },
                                         [&](const QByteArray& bytes) { return writeItem(account, bytes, true); },
                                         [&] { return remove(account); },
                                     },
                                     value.toUtf8());
    // This has to follow the replacement, since remove() within it records the item as missing.
    // After a failure that record could be wrong, as the old bytes may have been put back.
    if (written)
        SecretCache::instance().store(m_service, account, value);
    else
        SecretCache::instance().forget(m_service, account); // the next read asks the keyring what it holds
    return written;
}

bool KeychainStore::writeItem(const QString& account, const QByteArray& bytes, bool asBytes) const {
    return awaitKeyring<bool>(
        m_timeoutMs, false,
        [service = m_service, account, bytes, asBytes, timeoutMs = m_timeoutMs](std::function<void(bool)> answer) {
            auto* job = new QKeychain::WritePasswordJob(service);
            job->setKey(account);
            if (asBytes)
                job->setBinaryData(bytes);
            else
                job->setTextData(
                    QString::fromUtf8(bytes)); // plain text, so the desktop's keyring tools show it as it is
            runJob(job, timeoutMs, [account, answer = std::move(answer)](const QKeychain::Job* ended) {
                // No job means a time-out, which runJob() has already logged.
                const bool written = ended && ended->error() == QKeychain::NoError;
                if (!written && ended)
                    logFailure("writing", account, *ended);
                answer(written);
            });
        });
}

// Returns the raw bytes without a UTF-8 check, so set() can put back even an item that get() could
// not show as text.
std::optional<QByteArray> KeychainStore::readItem(const QString& account) const {
    return awaitKeyring<std::optional<QByteArray>>(
        m_timeoutMs, std::nullopt,
        [service = m_service, account, timeoutMs = m_timeoutMs](std::function<void(std::optional<QByteArray>)> answer) {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(account);
            runJob(job, timeoutMs, [answer = std::move(answer)](const QKeychain::Job* ended) {
                if (ended && ended->error() == QKeychain::NoError)
                    return answer(static_cast<const QKeychain::ReadPasswordJob*>(ended)->binaryData());
                answer(std::nullopt);
            });
        });
}

bool KeychainStore::remove(const QString& account) const {
    return awaitKeyring<bool>(
        m_timeoutMs, false, [service = m_service, account, timeoutMs = m_timeoutMs](std::function<void(bool)> answer) {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(account);
            runJob(job, timeoutMs, [service, account, answer = std::move(answer)](const QKeychain::Job* ended) {
                // An item that was not there counts as deleted, so removing twice succeeds both
                // times.
                const bool gone =
                    ended && (ended->error() == QKeychain::NoError || ended->error() == QKeychain::EntryNotFound);
                if (gone)
                    SecretCache::instance().storeMissing(service, account);
                else if (ended)
                    logFailure("deleting", account, *ended);
                answer(gone);
            });
        });
}

// Any empty result moves on to the second source, so a refused or unanswered keyring read still
// lets the machine-wide item serve.
std::optional<QString> KeychainStore::read(const QString& account) const {
    if (readsSystemFirst(account))
        return readSystemFirst(account).value;
    if (std::optional<QString> value = get(account))
        return value;
    return getFromSystemKeychain(account);
}

KeychainStore::ItemRead KeychainStore::readSystemFirst(const QString& account) const {
    if (std::optional<QString> value = getFromSystemKeychain(account))
        return {std::move(value), ItemRead::Found::value};
    return lookup(account);
}

std::optional<QString> KeychainStore::readKnown(const QString& account) const {
    // A declined item counts as known, so it starts no new read and a locked keyring is not
    // prompted by each call.
    const auto user = [this, &account] {
        const SecretCache::Known known = SecretCache::instance().lookup(m_service, account);
        if (!known.isKnown)
            prefetch({account});
        return known.value;
    };
    // When the machine-wide item exists, the user's is neither looked up nor prefetched.
    if (readsSystemFirst(account)) {
        if (std::optional<QString> value = getFromSystemKeychain(account))
            return value;
        return user();
    }
    if (std::optional<QString> value = user())
        return value;
    return getFromSystemKeychain(account);
}

bool KeychainStore::readsSystemFirst(const QString& account) {
    using namespace KeychainAccounts;
    return account == historyEncryptionKey || account == llmApiKey || account == bedrockApiKey;
}

// The answer is ignored because readUserItem() leaves what it learnt in the memory. Accounts
// already known cost no keyring call, and repeated ones share a read.
void KeychainStore::prefetch(const QStringList& accounts) const {
    for (const QString& account : accounts)
        KeyringWorker::instance().post([service = m_service, account, timeoutMs = m_timeoutMs] {
            readUserItem(service, account, timeoutMs, [](const ItemRead&) {});
        });
}

} // namespace vantrel
