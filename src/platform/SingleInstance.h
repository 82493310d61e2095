// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/WriterLock.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDeadlineTimer;
class QLocalServer;
class QObject;

namespace vantrel {

/**
 * One running application per user, so the same stores are never opened by two processes. A launch claims
 * the application by taking an exclusive lock on "<name>.lock", a file beside the socket `name` in a folder of
 * the user's own with mode 0700; the lock is the claim, so of two launches at the same moment exactly one wins,
 * and the system drops it when the holder dies. The holder listens on the socket; a launch that finds the lock
 * taken hands its message (its command line, later the sign-in callback's URL) to the holder and ends. A `name`
 * too long for a socket path has its socket in the abstract namespace instead, under a name derived from `name`,
 * so a long folder path never leaves a launch alone.
 *
 * The channels are tried in order (the one in the user's cache folder, then the runtime folder's): one whose
 * folder, lock file or socket cannot be used (a pipe, link or folder in the lock's place, another user's file,
 * a folder that takes no new file) is passed over for the next, so a spoilt lock never makes every launch a
 * window of its own. A socket, lock or folder of another user is never used, and either end refuses a peer
 * process of another user. Only when no channel can be used at all does the application run without
 * single-instance, and log why; the stores' own writer locks then keep two windows from writing over each other.
 *
 * A holder that does not take the message in time (hung, or stopped) is not said to have: the launch ends as
 * unanswered, and a message that carries arguments (a sign-in return) is kept (KeptLaunchMessages) for the next
 * holder, which takes it first. GUI thread only; construct before the event loop.
 */
class SingleInstance {
public:
    enum class Role {
        holder,     ///< this process holds the claim and listens on the socket
        handedOver, ///< another process holds it and took this launch's message: end this launch
        unanswered, ///< another process holds it but did not take the message in time (logged): end this launch
        alone,      ///< no claim can be had on any channel (logged): run without single-instance
    };

    /// The sockets' paths for the current user, in the order they are tried: the one in the cache folder (made
    /// private on the way), which every launch of the user sees whatever runtime folder its environment names,
    /// then the runtime folder's when it is a private folder; empty when there is none.
    static QStringList defaultNames();

    /// The message a launch with the command-line `arguments` (the program's name left out) hands over.
    static QString launchMessage(const QStringList& arguments);
    /// The command-line arguments a launch message carries (links arrive percent-encoded, without blanks).
    static QStringList launchArguments(const QString& message);

    /**
     * Claims the first usable channel of `names` for this process (a socket left by a process that died is
     * replaced), or else hands `message` to the process that holds its claim. That process may still be
     * starting, so the hand-over is retried for at most `patienceMs`; should the holder end meanwhile, this
     * process claims after all. Blocks.
     */
    SingleInstance(const QStringList& names, const QString& message, int patienceMs = 5000);
    /// Gives the claim up: stops listening and releases the lock.
    ~SingleInstance();

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role role() const { return m_role; }
    /// As unanswered: whether this launch's message was kept for the next holder.
    bool keptMessage() const { return m_keptMessage; }

    /**
     * As the holder: every message that arrives from now on (and any that waited since the claim) goes to
     * `received` on `context`'s thread; one longer than 64 KiB is dropped whole (logged). Does nothing for the
     * other roles.
     */
    void receive(QObject* context, std::function<void(const QString& message)> received);

private:
    /// Whether the channel `name` gave this launch its role; false, with why, when it cannot be used.
    bool claim(const QString& name, const QString& message, const QDeadlineTimer& deadline, int patienceMs,
               QString& unusable);
    /// Listens on `name`; false when no socket can be made there.
    bool listen(const QString& name);

    Role m_role = Role::alone;
    bool m_keptMessage = false;
    QString m_name;    ///< the channel claimed or handed to
    WriterLock m_lock; ///< held while this process holds the claim
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace vantrel
