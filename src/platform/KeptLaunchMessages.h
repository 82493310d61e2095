// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vantrel {

/**
 * The launch messages a running application did not take (it hung, or was stopped), kept for the one that
 * holds the channel next: a file beside the channel ("<channel>.kept", mode 0600, in the same private folder),
 * one message a line. A file that is not a regular file of the user's own is neither read nor added to, and at
 * most maxBytes are kept. A message taken twice (its holder answered after all) is harmless: a sign-in return
 * that matches no sign-in is ignored. Any thread; processes may keep messages at the same moment, and one kept
 * while they are taken is either taken with them or left for the next take, never lost.
 */
class KeptLaunchMessages {
public:
    /// The most bytes the file holds: a few hundred sign-in returns.
    static constexpr qint64 maxBytes = 256 * 1024;

    /// The messages kept beside the channel `channel`.
    explicit KeptLaunchMessages(const QString& channel);

    /// Adds `message` (one line); false when it could not be kept.
    bool keep(const QString& message) const;
    /// The messages kept, oldest first; the file goes. keep() and takeAll() take one lock ("<channel>.kept.lock").
    QStringList takeAll() const;

private:
    QString m_path;
};

} // namespace vantrel
