// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace vantrel {

class Settings;

/**
 * When the settings file could not be read (Settings::readFailure()), says so in a warning box over
 * `window`: the file, the cause, that the settings work for this session without being saved, and the
 * clinician's two ways on: keep the file (to fix or remove it, then restart) or replace it, the file kept
 * aside. When the file's folder cannot be used at all (Settings::folderFailure()), it says that instead, with the
 * cause and its step, and offers nothing that would have to write there. Nothing is shown while the file read and
 * its folder can be used. `settings` must outlive the box.
 */
void tellWhenTheSettingsDidNotRead(Settings& settings, QWidget* window);

} // namespace vantrel
