// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/KeyringKeyWriter.h"
#include "settings/StatusLine.h"
#include "store/KeychainStore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

/**
 * One cloud key of the LLM tab: a typed key saved to the user's keyring, the stored one deleted, and the
 * stored one tested against its service. A test never sees the typed text: it reads the key the clients
 * read (the machine-wide item first, then the user's), so a key typed but not saved is not what is tested.
 *
 * A key is trimmed before it is saved; a blank one, or one with characters no request can carry, is refused
 * with a line saying so. A keyring write or delete that fails is reported the same way, and the typed key is
 * kept (saved() is not emitted). While a save or delete is on its way no test starts, so a test always
 * reads what the keyring holds after it; a test that was already running when a save or delete started shows
 * no row, as it reports on the key before.
 *
 * GUI thread; the keyring is reached from the thread pool, never blocking the caller.
 */
class CloudKeySection : public QObject {
    Q_OBJECT

public:
    /// Tests `storedKey` (none when nothing is stored) and answers once, on the GUI thread, with its row.
    using Tester =
        std::function<void(QObject* context, std::optional<QString> storedKey, std::function<void(StatusLine)> done)>;

    CloudKeySection(QString account, KeychainStore keychain, Tester tester, QObject* parent = nullptr);

    void save(const QString& typed);
    void remove();
    void test();

    /// The last test's row; none before a test, while one runs and after a save or delete.
    const std::optional<StatusLine>& status() const { return m_status; }
    /// Why the last save or delete did not happen; empty when it did.
    const QString& feedback() const { return m_writer.feedback(); }
    const QString& confirmation() const { return m_writer.confirmation(); }
    bool isTesting() const { return m_testing; }
    /// Whether a key is stored where the clients read it, read when the section is made and after every save or
    /// delete: unread until the keyring answered, unknown when it refused or did not answer in time.
    enum class Stored { unread, yes, no, unknown };
    Stored stored() const { return m_stored; }
    /// The line that says so (none while unread): the key itself is never shown.
    std::optional<QString> storedText() const;
    /// A save or delete is on its way to the keyring.
    bool isWriting() const { return m_writer.isWriting(); }

    static QString storedKeyText();
    static QString noStoredKeyText();
    static QString unknownStoredKeyText();
    static QString blankKeyRefusal();
    static QString unusableKeyRefusal();

Q_SIGNALS:
    void changed();
    /// The key reached the keyring: the field that held it is cleared.
    void saved();

private:
    void readStored();

    QString m_account;
    KeychainStore m_keychain;
    Tester m_tester;
    KeyringKeyWriter m_writer;
    std::optional<StatusLine> m_status;
    bool m_testing = false;
    int m_writes = 0; ///< saves and deletes started
    Stored m_stored = Stored::unread;
    int m_storedReads = 0; ///< reads of the stored state started: only the last one's answer is taken
};

} // namespace vantrel
