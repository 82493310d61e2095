// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;

namespace vantrel {

/**
 * One running application per user. The first process claims a local socket in a folder of the user's own
 * with mode 0700 (the runtime folder, else one in the user's cache folder), so no other user reaches it; a
 * later launch hands its message (its command line, later the sign-in callback's URL) to that process and
 * ends, so the same history file is never opened twice. A socket or folder of another user is never used,
 * and either end refuses a peer process of another user. When no such channel can be had, the application
 * runs without single-instance and logs why. GUI thread only.
 */
class SingleInstance {
public:
    /// The socket's path for the current user; empty when the user has no private folder for it.
    static QString defaultName();

    /**
     * Sends `message` to the process of this user that holds `name`; true when one took it. Waits at most
     * `timeoutMs` (a process that hangs does not hold the next launch hostage).
     */
    static bool handTo(const QString& name, const QString& message, int timeoutMs = 2000);

    /// The message a launch with the command-line `arguments` (the program's name left out) hands over.
    static QString launchMessage(const QStringList& arguments);
    /// The command-line arguments a launch message carries (links arrive percent-encoded, without blanks).
    static QStringList launchArguments(const QString& message);

    /// Claims `name` (a socket left by a process that died is replaced); every message that later arrives
    /// goes to `received` on `context`'s thread, and one longer than 64 KiB is dropped whole (logged).
    /// isClaimed() tells whether it worked; when it did not, the reason is logged.
    SingleInstance(const QString& name, QObject* context, std::function<void(const QString& message)> received);
    ~SingleInstance();

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool isClaimed() const;

private:
    QPointer<QLocalServer> m_server; ///< owned by the context, deleted here when it is still alive
};

} // namespace vantrel
