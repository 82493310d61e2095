// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SettingsKeys.h"
#include "evidence/ResearchAddress.h"
#include "settings/KeyringKeyWriter.h"
#include "settings/StatusLine.h"
#include "store/KeychainStore.h"

#include <QObject>
#include <QString>

namespace vantrel {

class ResearchSignIn;
class Settings;

/**
 * The Integrations tab's state and actions for the research service: whether it can be used (a browser
 * sign-in or an enterprise key is stored), the browser sign-in with its wait and cancel, sign-out, the
 * enterprise key saved to or deleted from the user's keyring, and the service's two base addresses.
 *
 * A key is trimmed before it is saved; a blank one, or one with control characters, is refused with a line
 * saying so, and so is a keyring write or delete that fails. A key provisioned in the machine-wide store
 * cannot be deleted here: after "Delete" a line names that store. Addresses must be https (plain http to
 * a loopback host only where allowed, for tests); another one is not stored and a line says so.
 *
 * GUI thread; the keyring is read and written on the thread pool, never blocking the caller.
 */
class IntegrationsSettings : public QObject {
    Q_OBJECT

public:
    IntegrationsSettings(ResearchSignIn& signIn, Settings& settings, KeychainStore keychain,
                         ResearchAddress::LoopbackHttp loopbackHttp = ResearchAddress::LoopbackHttp::refused,
                         QObject* parent = nullptr);
    /// Cancels a sign-in started here that still waits: nothing would be left to show its outcome.
    ~IntegrationsSettings() override;

    /// Reads again whether the service can be used and whether an enterprise key is stored.
    void refreshStatus();

    void connectAccount();
    /// Stops a sign-in that waits for the browser; nothing is reported.
    void cancelSignIn();
    void disconnectAccount();

    void saveEnterpriseKey(const QString& typed);
    void deleteEnterpriseKey();

    /// Stores the base address typed for `key` (SettingsKeys::researchBaseUrl or researchMcpBaseUrl); a blank
    /// one clears it. False, with addressFeedback() set, when it is not an acceptable address.
    bool setAddress(const TextSettingsKey& key, const QString& typed);
    QString address(const TextSettingsKey& key) const;

    /// "Connected" or "Not connected", with its symbol.
    StatusLine status() const;
    bool isConnected() const { return m_connected; }
    /// A sign-in started here is under way.
    bool isConnecting() const { return m_connecting; }
    /// The message of the last failed sign-in, kept until the next one starts.
    const QString& connectError() const { return m_connectError; }
    /// Why the last disconnect, save or delete did not happen, or what it could not do; empty when all went.
    const QString& keyFeedback() const { return m_keyWriter.feedback(); }
    /// The last refused address; with neither address set, what they are and that the search waits for them.
    QString addressFeedback() const;
    bool hasEnterpriseKey() const { return m_userKey || m_machineKey; }
    bool isWritingKey() const { return m_keyWriter.isWriting(); }

    /// The first caption, naming the service's site (the host of its base address).
    QString searchCaption() const;
    static QString planCaption();
    static QString enterpriseCaption();
    static QString blankKeyRefusal();
    static QString unusableKeyRefusal();
    static QString machineKeyRemains();
    static QString badAddress();

Q_SIGNALS:
    void changed();
    /// The key reached the keyring: the field that held it is cleared.
    void keySaved();

private:
    ResearchSignIn& m_signIn;
    Settings& m_settings;
    KeyringKeyWriter m_keyWriter; ///< its feedback line is the disconnect's too
    ResearchAddress::LoopbackHttp m_loopbackHttp;
    bool m_connected = false;
    bool m_connecting = false;
    bool m_userKey = false;
    bool m_machineKey = false;
    bool m_deletePressed = false; ///< the last key action was Delete, so a key still found is the machine's
    int m_reads = 0;              ///< status reads started; only the latest one's answer counts
    QString m_connectError;
    QString m_addressFeedback;
};

} // namespace vantrel
