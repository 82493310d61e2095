// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/**
 * The folders that hold the application's own data (the application-support folder, the models folder and
 * the settings folder) are its user's alone: they hold the clinician's profile, prompts and replacements.
 */
namespace vantrel::ApplicationFolders {

/**
 * Call first thing in main. From now on every folder this process creates is 0700 and every file 0600,
 * whatever the desktop's umask; and the application's folders as earlier runs left them are narrowed to that:
 * the folders and everything below them lose every permission of group and others. Links are never followed
 * below them, and what belongs to another user is never changed; folders around them (the home folder, the
 * config folder itself) are left as they are. Failures are ignored: a folder that cannot be narrowed keeps
 * working as before.
 */
void keepPrivate();

} // namespace vantrel::ApplicationFolders
