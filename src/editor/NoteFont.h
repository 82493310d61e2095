// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>

namespace vantrel {

class Settings;

/**
 * The note's font from the stored design ("dictationFontDesign": "system", "rounded", "monospaced",
 * "serif"; any other text counts as "system") and size in points ("dictationFontSize"):
 * monospaced is the system's fixed-pitch font, serif the system serif family, rounded and system the
 * general system font (the desktop has no rounded system design).
 */
QFont noteFont(const QString& design, double pointSize);

/// noteFont of the values in `settings`, with the defaults "system" and 15 points.
QFont noteFont(const Settings& settings);

/// Whether a change of the setting `key` changes noteFont(settings).
bool isNoteFontKey(const QString& key);

} // namespace vantrel
