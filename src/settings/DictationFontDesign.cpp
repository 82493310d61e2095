// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/DictationFontDesign.h"

namespace vantrel {

// Turns font designs into stored text and shown names, and stored text back into a design. This
// switch is the one place the spelling lives: the shown name is derived from it and the parser
// compares against it, so changing a text here makes values already stored unknown.
QString rawValue(DictationFontDesign design) {
    switch (design) {
    case DictationFontDesign::system:
        return QStringLiteral("system");
    case DictationFontDesign::rounded:
        return QStringLiteral("rounded");
    case DictationFontDesign::monospaced:
        return QStringLiteral("monospaced");
    case DictationFontDesign::serif:
        return QStringLiteral("serif");
    }
    return {};
}

QString displayName(DictationFontDesign design) {
    const QString raw = rawValue(design);
    // For "serif" this joins "S" and "erif"; an empty raw text stays empty.
    return raw.left(1).toUpper() + raw.mid(1);
}

std::optional<DictationFontDesign> dictationFontDesignFromRawValue(const QString& raw) {
    for (DictationFontDesign design : allDictationFontDesigns)
        if (rawValue(design) == raw)
            return design;
    return std::nullopt;
}

} // namespace vantrel
