// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/KeyringLockState.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace vantrel {

// Asks for the collection's Locked property in one blocking D-Bus call and returns its opposite,
// or nothing when the reply is an error, empty or not a boolean.
std::optional<bool> keyringIsUnlocked(int timeoutMs) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    // Never started on demand: a keyring that is not running holds nothing this could tell.
    get.setAutoStartService(false);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Get wraps the property in a D-Bus variant, which is unpacked first. Without the type check,
    // an invalid value would convert to false and pass for unlocked.
    const QVariant locked = reply.arguments().first().value<QDBusVariant>().variant();
    if (locked.typeId() != QMetaType::Bool)
        return std::nullopt;
    return !locked.toBool();
}

} // namespace vantrel
