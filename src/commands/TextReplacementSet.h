// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/TextReplacement.h"
#include "platform/UnicodeRegex.h"

#include <QList>

namespace vantrel {

/// The result of applying text replacements.
struct ReplacedText {
    QString text;
    int count = 0; ///< substitutions made

    bool operator==(const ReplacedText&) const = default;
};

/**
 * The enabled replacements of a list with their terms compiled, ready to apply to many texts: each term is
 * found as a whole word in any letter case and its replacement's target written in its place, literally.
 * Terms apply one after another in list order, each to the text the ones before it left. A term that differs
 * from its target only in letter case, or is blank once trimmed, is left out.
 *
 * Immutable after construction; safe to share between threads.
 */
class TextReplacementSet {
public:
    explicit TextReplacementSet(const QList<TextReplacement>& replacements = {});

    ReplacedText apply(const QString& text) const;

private:
    struct Term {
        UnicodeRegex pattern;
        QString literal; ///< the trimmed term
        QString target;
        bool simpleFolding; ///< neither term nor target holds a character that folds to several
    };
    QList<Term> m_terms;
};

} // namespace vantrel
