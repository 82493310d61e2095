// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/TextReplacementSet.h"

#include <algorithm>

namespace vantrel {

namespace {

bool sameIgnoringCase(const QString& a, const QString& b) {
    return a.toLower().normalized(QString::NormalizationForm_C) == b.toLower().normalized(QString::NormalizationForm_C);
}

/// Whether `text` holds a character whose full case folding is more than one character ("ß" to "ss"), where
/// a plain case-insensitive search and the pattern's folding could disagree.
bool hasMultiCharacterFolding(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x00DF || u == 0x0130 || u == 0x0149 || u == 0x01F0 || u == 0x0390 || u == 0x03B0 || u == 0x0587 ||
               (u >= 0x1E96 && u <= 0x1E9E) || (u >= 0x1F50 && u <= 0x1FFC) || (u >= 0xFB00 && u <= 0xFB17) ||
               c.isSurrogate();
    });
}

} // namespace

TextReplacementSet::TextReplacementSet(const QList<TextReplacement>& replacements) {
    for (const TextReplacement& replacement : replacements) {
        if (!replacement.enabled)
            continue;
        for (const QString& sourceTerm : replacement.sourceTerms) {
            const QString term = sourceTerm.trimmed();
            if (term.isEmpty() || sameIgnoringCase(term, replacement.targetText))
                continue;
            const QString pattern = QStringLiteral("\\b") + UnicodeRegex::escaped(term) + QStringLiteral("\\b");
            if (std::optional<UnicodeRegex> compiled = UnicodeRegex::compile(pattern, UnicodeRegex::Case::insensitive))
                m_terms.append({std::move(*compiled), term, replacement.targetText,
                                !hasMultiCharacterFolding(term) && !hasMultiCharacterFolding(replacement.targetText)});
        }
    }
}

ReplacedText TextReplacementSet::apply(const QString& text) const {
    ReplacedText result{text, 0};
    if (text.isEmpty())
        return result;
    // Most terms are absent from a transcript; a plain search rules them out far faster than the pattern can,
    // wherever both fold letter case alike.
    bool simpleText = !hasMultiCharacterFolding(text);
    for (const Term& term : m_terms) {
        if (simpleText && term.simpleFolding && !result.text.contains(term.literal, Qt::CaseInsensitive))
            continue;
        int count = 0;
        result.text = term.pattern.replaceLiterally(result.text, term.target, count);
        result.count += count;
        if (count > 0 && !term.simpleFolding)
            simpleText = false;
    }
    return result;
}

} // namespace vantrel
