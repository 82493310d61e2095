// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/NoteFont.h"

#include "core/Settings.h"

#include <QFontDatabase>

namespace vantrel {

// Starts from a system font picked by the design, then fixes weight and size so the desktop's own
// do not show through. The settings overload feeds in two stored values; isNoteFontKey must name
// the same two keys, or a change would go unnoticed.
QFont noteFont(const QString& design, double pointSize) {
    QFont font = QFontDatabase::systemFont(design == QLatin1String("monospaced") ? QFontDatabase::FixedFont
                                                                                 : QFontDatabase::GeneralFont);
    if (design == QLatin1String("serif")) {
        font.setFamilies({QStringLiteral("serif")});
        font.setStyleHint(QFont::Serif);
    }
    font.setWeight(QFont::Normal);
    // Zero and negative sizes become 15, as setPointSizeF needs a positive size.
    font.setPointSizeF(pointSize > 0 ? pointSize : 15);
    return font;
}

QFont noteFont(const Settings& settings) {
    return noteFont(settings.value(SettingsKeys::dictationFontDesign), settings.value(SettingsKeys::dictationFontSize));
}

bool isNoteFontKey(const QString& key) {
    return key == SettingsKeys::dictationFontDesign.name || key == SettingsKeys::dictationFontSize.name;
}

} // namespace vantrel
