// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QObject;

namespace vantrel {

/**
 * One running application per user, so the same stores are never opened by two processes. A launch claims
 * the application by taking an exclusive lock on "<name>.lock", a file beside the socket `name` in a folder of
 * the user's own with mode 0700 (the runtime folder, else one in the user's cache folder); the lock is the
 * claim, so of two launches at the same moment exactly one wins, and the system drops it when the holder
 * dies. The holder listens on the socket; a launch that finds the lock taken hands its message (its command
 * line, later the sign-in callback's URL) to the holder and ends. A socket, lock or folder of another user is
 * never used, and either end refuses a peer process of another user. When no claim can be had at all, the
 * application runs without single-instance and logs why. GUI thread only; construct before the event loop.
 */
class SingleInstance {
public:
    enum class Role {
        holder,     ///< this process holds the claim and listens on the socket
        handedOver, ///< another process holds it and took this launch's message: end this launch
        unanswered, ///< another process holds it but did not listen in time (logged): end this launch
        alone,      ///< no claim can be had here (logged): run without single-instance
    };

    /// The socket's path for the current user; empty when the user has no private folder for it.
    static QString defaultName();

    /// The message a launch with the command-line `arguments` (the program's name left out) hands over.
    static QString launchMessage(const QStringList& arguments);
    /// The command-line arguments a launch message carries (links arrive percent-encoded, without blanks).
    static QStringList launchArguments(const QString& message);

    /**
     * Claims `name` for this process (a socket left by a process that died is replaced), or else hands
     * `message` to the process that holds the claim. That process may still be starting, so the hand-over is
     * retried for at most `patienceMs`; should the holder end meanwhile, this process claims after all. Blocks.
     */
    SingleInstance(const QString& name, const QString& message, int patienceMs = 5000);
    /// Gives the claim up: stops listening and releases the lock.
    ~SingleInstance();

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role role() const { return m_role; }

    /**
     * As the holder: every message that arrives from now on (and any that waited since the claim) goes to
     * `received` on `context`'s thread; one longer than 64 KiB is dropped whole (logged). Does nothing for the
     * other roles.
     */
    void receive(QObject* context, std::function<void(const QString& message)> received);

private:
    void listen(const QString& name);

    Role m_role = Role::alone;
    int m_lock = -1; ///< the open lock file while this process holds the claim
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace vantrel
