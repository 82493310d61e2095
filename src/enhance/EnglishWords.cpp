// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/EnglishWords.h"

#include "enhance/ShippedLists.h"

#include <QSet>

namespace vantrel::EnglishWords {

// Looks words up in two shipped lists, each loaded into its own set on first use. Matching is
// exact, so callers must pass lower-cased words.
bool isCommon(const QString& lower) {
    static const QSet<QString> words = ShippedLists::words(QStringLiteral("CommonWords.txt"));
    return words.contains(lower);
}

bool isProperNoun(const QString& lower) {
    static const QSet<QString> words = ShippedLists::words(QStringLiteral("ProperNouns.txt"));
    return words.contains(lower);
}

} // namespace vantrel::EnglishWords
