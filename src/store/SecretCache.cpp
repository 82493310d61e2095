// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SecretCache.h"

namespace vantrel {

// Remembers what the keyring answered, in two tables under one mutex: one for values and missing
// items, one for declined reads. Each function that adds an entry keeps its key out of the other
// table, so lookup() finds at most one answer. The single instance is built on first use, which
// C++ makes thread-safe.
SecretCache& SecretCache::instance() {
    static SecretCache cache;
    return cache;
}

SecretCache::Known SecretCache::lookup(const QString& service, const QString& account) const {
    const QMutexLocker lock(&m_mutex);
    const std::pair key(service, account);
    if (const auto declined = m_declined.constFind(key); declined != m_declined.cend())
        return {true, std::nullopt, *declined};
    const auto found = m_values.constFind(key);
    if (found == m_values.cend())
        return {};
    // Known even when the stored optional is empty: a missing item gives {true, none}, one never
    // asked for {false, none}.
    return {true, *found};
}

void SecretCache::store(const QString& service, const QString& account, const QString& value) {
    const QMutexLocker lock(&m_mutex);
    m_declined.remove(std::pair(service, account));
    m_values.insert(std::pair(service, account), value);
}

void SecretCache::storeRead(const QString& service, const QString& account, const std::optional<QString>& value) {
    const QMutexLocker lock(&m_mutex);
    const std::pair key(service, account);
    // If a write stored "b" while an older read was fetching "a", the entry exists and "a" is
    // dropped.
    if (!m_values.contains(key) && !m_declined.contains(key))
        m_values.insert(key, value);
}

void SecretCache::storeMissing(const QString& service, const QString& account) {
    const QMutexLocker lock(&m_mutex);
    m_declined.remove(std::pair(service, account));
    m_values.insert(std::pair(service, account), std::nullopt);
}

void SecretCache::storeDeclined(const QString& service, const QString& account, Declined why) {
    const QMutexLocker lock(&m_mutex);
    const std::pair key(service, account);
    m_values.remove(key);
    m_declined.insert(key, why);
}

void SecretCache::forget(const QString& service, const QString& account) {
    const QMutexLocker lock(&m_mutex);
    m_values.remove(std::pair(service, account));
    m_declined.remove(std::pair(service, account));
}

void SecretCache::forgetDeclined() {
    const QMutexLocker lock(&m_mutex);
    m_declined.clear();
}

} // namespace vantrel
