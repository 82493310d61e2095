// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

/**
 * Who owns a file, and who is at the other end of a local socket: for channels that only this process's
 * user may reach. Links are never followed: a link counts as the link, not what it points to.
 */
namespace vantrel::UserOwnership {

/// Whether `path` is a folder (not a link to one) of this process's user with mode 0700.
bool isPrivateFolder(const QString& path);

/**
 * Makes `path` a private folder: creates it (and its parents) when it is missing, and narrows the mode of
 * one of the user's own to 0700. False when it then is not one (another user's, a link, not a folder).
 */
bool makePrivateFolder(const QString& path);

/// Whether what lies at `path` belongs to another user; false when nothing is there.
bool belongsToAnotherUser(const QString& path);

/// Whether the process at the other end of the connected local socket `descriptor` runs as this user.
bool peerIsThisUser(qintptr descriptor);

} // namespace vantrel::UserOwnership
