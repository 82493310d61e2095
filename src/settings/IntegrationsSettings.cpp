// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/IntegrationsSettings.h"

#include "core/KeychainAccounts.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "evidence/ResearchSignIn.h"
#include "evidence/ResearchTokenSet.h"
#include "settings/CloudKeySection.h"

#include <QPointer>

#include <utility>

namespace vantrel {

namespace {

// Holds what the research service's tab shows and carries out its actions. Sign-in, sign-out and
// key writes run asynchronously, and their completions lead to refreshStatus(), whose answer sets
// the connected and key flags. The key writer's feedback line is shared by saving, deleting,
// disconnecting and the note about a machine-wide key, so the order in which they set it matters.
// Addresses take a shorter path: they are parsed and stored at once through the settings.
Result<QString> checkedEnterpriseKey(const QString& typed) {
    if (const std::optional<QString> key = headerSafeToken(typed))
        return *key;
    // The trimmed text only picks the message: three spaces give the blank refusal, and other text
    // that headerSafeToken() turned down gives the unusable one.
    return Error::failure(typed.trimmed().isEmpty() ? IntegrationsSettings::blankKeyRefusal()
                                                    : IntegrationsSettings::unusableKeyRefusal());
}

} // namespace

// No status is read here, so the flags stay false and the status says "Not connected" until a
// refreshStatus() has answered.
IntegrationsSettings::IntegrationsSettings(ResearchSignIn& signIn, Settings& settings, KeychainStore keychain,
                                           ResearchAddress::LoopbackHttp loopbackHttp, QObject* parent)
    : QObject(parent), m_signIn(signIn), m_settings(settings),
      m_keyWriter(QString(KeychainAccounts::consensusEnterpriseKey), std::move(keychain), checkedEnterpriseKey),
      m_loopbackHttp(loopbackHttp) {
    connect(&m_keyWriter, &KeyringKeyWriter::changed, this, &IntegrationsSettings::changed);
    // The search caption says whether the question is checked for identifiers.
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == SettingsKeys::redactPII.name)
            Q_EMIT changed();
    });
    connect(&m_keyWriter, &KeyringKeyWriter::saved, this, &IntegrationsSettings::keySaved);
    // This ending is signalled after a failed write too, so the flags are read again from the
    // store instead of being assumed from the action.
    connect(&m_keyWriter, &KeyringKeyWriter::writeEnded, this, &IntegrationsSettings::refreshStatus);
}

IntegrationsSettings::~IntegrationsSettings() {
    if (m_connecting)
        m_signIn.cancel();
}

void IntegrationsSettings::refreshStatus() {
    // Each read takes a number, and an answer counts only if its number is still the latest. With
    // reads 1 and 2 under way, the answer to 1 finds m_reads at 2 and is dropped, even if it
    // arrives last.
    const int read = ++m_reads;
    m_signIn.checkCredentials(
        [self = QPointer<IntegrationsSettings>(this), read](ResearchSignIn::StoredCredentials stored) {
            // The pointer is null when this object was destroyed before the answer came.
            if (!self || read != self->m_reads)
                return;
            self->m_connected = stored.connected;
            self->m_userKey = stored.userKey;
            self->m_machineKey = stored.machineKey;
            // The exchange comes first in the condition, so the mark is used up whatever the
            // answer says and one Delete yields the note at most once. With the user's key gone
            // and a machine key left, the note is shown; with the user's key still there, the
            // writer's own line stays.
            if (std::exchange(self->m_deletePressed, false) && !stored.userKey && stored.machineKey)
                self->m_keyWriter.setFeedback(machineKeyRemains());
            Q_EMIT self->changed();
        });
}

void IntegrationsSettings::connectAccount() {
    if (m_connecting)
        return;
    // Set before the sign-in begins, so the wait is visible at once and a second call returns
    // early until the callback clears it.
    m_connecting = true;
    m_connectError.clear();
    Q_EMIT changed();
    const QPointer<IntegrationsSettings> self(this);
    m_signIn.connectAccount([self](const Result<void>& result) {
        if (!self)
            return;
        // A cancelled sign-in leaves the error empty, as it was cleared at the start; a failure
        // without a message gets a general sentence.
        if (!result && !result.error().isCancellation())
            self->m_connectError = result.error().message.isEmpty() ? QStringLiteral("Couldn't connect to Consensus.")
                                                                    : result.error().message;
        self->m_connecting = false;
        Q_EMIT self->changed();
        // The credentials are read again after every outcome, because the result itself does not
        // set m_connected.
        self->refreshStatus();
    });
}

// Leaves m_connecting set: only the callback given to connectAccount() clears it.
void IntegrationsSettings::cancelSignIn() {
    if (m_connecting)
        m_signIn.cancel();
}

void IntegrationsSettings::disconnectAccount() {
    const QPointer<IntegrationsSettings> self(this);
    m_signIn.disconnectAccount([self](const Result<void>& result) {
        if (!self)
            return;
        // The feedback line now belongs to the disconnect. A mark left by an earlier Delete would
        // let the refresh below replace that line with the machine key note.
        self->m_deletePressed = false;
        // Success empties the line, including one left by an earlier save or delete. Setting it
        // emits nothing; the refresh announces it with its answer.
        self->m_keyWriter.setFeedback(result ? QString() : result.error().message);
        self->refreshStatus();
    });
}

void IntegrationsSettings::saveEnterpriseKey(const QString& typed) {
    // The writer would ignore the call anyway, but without this check a save pressed during a
    // delete would clear m_deletePressed and lose the note about a remaining machine key.
    if (isWritingKey())
        return;
    m_deletePressed = false;
    m_keyWriter.save(typed);
}

void IntegrationsSettings::deleteEnterpriseKey() {
    if (isWritingKey())
        return;
    // Set before the write starts, since the refresh that follows the write's end reads it.
    m_deletePressed = true;
    m_keyWriter.remove();
}

bool IntegrationsSettings::setAddress(const TextSettingsKey& key, const QString& typed) {
    // Blank text is tested before the parsed address, so it removes the setting and counts as
    // accepted. Refused text touches no setting: the earlier address stays, and only the feedback
    // line changes.
    const std::optional<QUrl> url = ResearchAddress::parse(typed, m_loopbackHttp);
    if (typed.trimmed().isEmpty())
        m_settings.remove(key);
    else if (url)
        m_settings.setValue(key, url->toString(QUrl::FullyEncoded));
    const bool accepted = typed.trimmed().isEmpty() || url.has_value();
    m_addressFeedback = accepted ? QString() : badAddress();
    Q_EMIT changed();
    return accepted;
}

QString IntegrationsSettings::address(const TextSettingsKey& key) const { return m_settings.value(key); }

QString IntegrationsSettings::addressFeedback() const {
    if (!m_addressFeedback.isEmpty())
        return m_addressFeedback;
    // The hint needs both addresses blank; with just one of them set, the feedback is empty.
    const bool unset = address(SettingsKeys::researchBaseUrl).trimmed().isEmpty() &&
                       address(SettingsKeys::researchMcpBaseUrl).trimmed().isEmpty();
    return unset ? ResearchAddress::notSetUp() : QString();
}

StatusLine IntegrationsSettings::status() const {
    if (m_connected)
        return {QStringLiteral("checkmark.seal.fill"), QStringLiteral("Connected"), StatusLine::Tone::working};
    return {QStringLiteral("books.vertical"), QStringLiteral("Not connected"), StatusLine::Tone::missing};
}

QString IntegrationsSettings::searchCaption() const {
    // Parsed under the same loopback rule as in setAddress(); a stored text that yields no address
    // falls back to the general wording.
    const std::optional<QUrl> base = ResearchAddress::parse(address(SettingsKeys::researchBaseUrl), m_loopbackHttp);
    const QString site = base ? base->host() : QStringLiteral("the Consensus web site");
    // This choice depends on redactPII, which is why the constructor turns a change of that
    // setting into changed().
    const QString checked =
        m_settings.value(SettingsKeys::redactPII)
            ? QStringLiteral("It is checked on this computer first, and a question that holds patient identifiers is "
                             "not sent.")
            : QStringLiteral("Patient-identifier redaction is off (Settings \u25B8 Privacy), so the question is sent "
                             "as extracted, unchecked: a name or other patient detail in it would reach the service.");
    // Both values go into one arg() call, which replaces the markers in a single pass, so a
    // percent sign in the first value cannot be taken for a marker.
    return QStringLiteral("Dictate \"can you do a literature review on\u2026\" and a chip offers to search 200M+ "
                          "peer-reviewed papers on %1. Only the research question taken from your dictation is sent "
                          "\u2014 never the dictation or your notes \u2014 and only when you click the chip. %2")
        .arg(site, checked);
}

QString IntegrationsSettings::planCaption() {
    return QStringLiteral("Results follow YOUR Consensus plan: a free account returns 10 papers per search (30 "
                          "searches/month); a paid plan returns 20 papers per search (250+ searches/month). Sign-in "
                          "happens in your browser; Vantrel never sees your password.");
}

QString IntegrationsSettings::enterpriseCaption() {
    return QStringLiteral("Most users should Connect above. Consensus only issues API keys to enterprise accounts; a "
                          "key here bypasses the browser sign-in.");
}

QString IntegrationsSettings::blankKeyRefusal() { return CloudKeySection::blankKeyRefusal(); }

QString IntegrationsSettings::unusableKeyRefusal() {
    return QStringLiteral("The key holds control characters that no request can carry, so it was not saved. Copy "
                          "it again from Consensus.");
}

QString IntegrationsSettings::machineKeyRemains() {
    return QStringLiteral("An enterprise key provisioned for every user of this computer is still in the machine-wide "
                          "store, which Delete cannot change. Ask the administrator who provisioned it to remove it.");
}

QString IntegrationsSettings::badAddress() {
    return QStringLiteral("Enter an https:// address without query, such as https://research.example.org. The "
                          "address was not changed.");
}

} // namespace vantrel
