// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/CloudKeySection.h"

#include "core/Async.h"
#include "enhance/ApiKey.h"

#include <QPointer>

namespace vantrel {

namespace {

// The check m_writer is constructed with: it yields the cleaned key, or one of two refusals,
// depending on whether the key is missing or otherwise unusable.
Result<QString> checkedKey(const QString& typed) {
    // Cleaned as every reader cleans a stored key, so what is saved is what requests will carry.
    const ApiKey key = ApiKey::fromStored(typed);
    if (key.isUsable())
        return key.value();
    return Error::failure(key.state() == ApiKey::State::missing ? CloudKeySection::blankKeyRefusal()
                                                                : CloudKeySection::unusableKeyRefusal());
}

} // namespace

// The writer is built from the members because the parameters have been moved from by then;
// m_account and m_keychain must therefore stay declared before m_writer.
CloudKeySection::CloudKeySection(QString account, KeychainStore keychain, Tester tester, QObject* parent)
    : QObject(parent), m_account(std::move(account)), m_keychain(std::move(keychain)), m_tester(std::move(tester)),
      m_writer(m_account, m_keychain, checkedKey) {
    connect(&m_writer, &KeyringKeyWriter::writeStarted, this, [this] {
        ++m_writes; // a test still running reports on the key before this write: its row is dropped
        m_status.reset();
    });
    connect(&m_writer, &KeyringKeyWriter::changed, this, &CloudKeySection::changed);
    connect(&m_writer, &KeyringKeyWriter::saved, this, &CloudKeySection::saved);
    // What is stored is not inferred from the write's outcome: the keyring is asked again once the
    // write has ended.
    connect(&m_writer, &KeyringKeyWriter::writeEnded, this, &CloudKeySection::readStored);
    readStored();
}

void CloudKeySection::readStored() {
    // Numbers each read so that only the latest may report. If read 1 is overtaken by read 2, the
    // answer to 1 is dropped even when it arrives last.
    const int read = ++m_storedReads;
    // Only whether there is one comes back: the key is not kept.
    runToCompletion<Stored>(
        this,
        [keychain = m_keychain, account = m_account] {
            using Found = KeychainStore::ItemRead::Found;
            const KeychainStore::ItemRead item =
                KeychainStore::readsSystemFirst(account) ? keychain.readSystemFirst(account) : keychain.lookup(account);
            // Only an explicit "missing" counts as no key. Any other read without a value is
            // unknown, so a keyring that fails to answer is not shown as empty.
            return item.value ? Stored::yes : item.found == Found::missing ? Stored::no : Stored::unknown;
        },
        [this, read](Stored stored) {
            if (read != m_storedReads)
                return;
            m_stored = stored;
            Q_EMIT changed();
        });
}

std::optional<QString> CloudKeySection::storedText() const {
    switch (m_stored) {
    case Stored::unread:
        // No text until the first read has come back, rather than a claim that may turn out wrong.
        return std::nullopt;
    case Stored::yes:
        return storedKeyText();
    case Stored::no:
        return noStoredKeyText();
    case Stored::unknown:
        return unknownStoredKeyText();
    }
    Q_UNREACHABLE();
    return std::nullopt;
}

QString CloudKeySection::storedKeyText() {
    return QStringLiteral("A key is stored in the keyring. Save another to replace it, or Delete it.");
}

QString CloudKeySection::noStoredKeyText() { return QStringLiteral("No key is stored in the keyring."); }

QString CloudKeySection::unknownStoredKeyText() {
    return QStringLiteral("The keyring did not answer, so whether a key is stored is not known. Unlock it if your "
                          "desktop asks.");
}

void CloudKeySection::save(const QString& typed) { m_writer.save(typed); }

void CloudKeySection::remove() { m_writer.remove(); }

void CloudKeySection::test() {
    // One test at a time, and none during a write. A write may still begin while a test runs; the
    // count in m_writes deals with that.
    if (m_testing || m_writer.isWriting())
        return;
    // Set before the asynchronous read so a second call returns at once. Only the tester's
    // callback clears it, so a tester must always call back, also when there is no key.
    m_testing = true;
    m_status.reset();
    m_writer.setFeedback({});
    Q_EMIT changed();
    runToCompletion<std::optional<QString>>(
        this, [keychain = m_keychain, account = m_account] { return keychain.read(account); },
        [this, writes = m_writes](std::optional<QString> storedKey) {
            // The client may answer while this section is being torn down (it is one of its children).
            m_tester(this, std::move(storedKey), [self = QPointer<CloudKeySection>(this), writes](StatusLine line) {
                if (!self)
                    return;
                // The count was captured when the test began: started at 3, with a save meanwhile
                // making it 4, the result is discarded. The testing flag is cleared either way, so
                // another test can start.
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

} // namespace vantrel
