// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/PresetListing.h"

#include <QStringList>

namespace vantrel::PresetListing {

// Works out the words and flags for a row of the prompt library from the arguments alone, keeping
// no state and changing no preset.
QString countText(qsizetype count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" prompt") : QStringLiteral(" prompts"));
}

QString tagChip(const QString& tag) {
    QString text = tag;
    // Removed wherever it occurs, not only at the start: "my-tone-soft" ends as "My Soft".
    text.remove(QStringLiteral("domain-"));
    text.remove(QStringLiteral("tone-"));
    text.remove(QStringLiteral("format-"));
    // Comes after the removals, whose patterns end in a hyphen and would no longer match.
    text.replace(QLatin1Char('-'), QLatin1Char(' '));
    // Capitalised form: each word's first letter upper case, the rest lower; spaces kept as they are.
    QString chip;
    chip.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : std::as_const(text)) {
        if (c.isSpace()) {
            chip.append(c);
            wordStart = true;
            continue;
        }
        // A word's first character uses up the capital even when it is no letter: "3d-scan"
        // becomes "3d Scan".
        chip.append(wordStart ? c.toUpper() : c.toLower());
        wordStart = false;
    }
    return chip;
}

QString rowTitle(const PromptPreset& preset) {
    return preset.title.isEmpty() ? QStringLiteral("(untitled)") : preset.title;
}

bool isActive(const PromptPreset& preset, const QString& selectedPromptKey) { return preset.id == selectedPromptKey; }

bool isFromGallery(const PromptPreset& preset) { return preset.source == QLatin1String("gallery"); }

} // namespace vantrel::PresetListing
