// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/TextRange.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vantrel {

/// One occurrence of a phrase found in a text.
struct PhraseMatch {
    TextRange range;
    int phraseIndex = 0; ///< position of the phrase in the list searched for

    bool operator==(const PhraseMatch&) const = default;
};

/**
 * Every occurrence of each phrase in `text`, ignoring case, phrase by phrase in list order. An occurrence
 * that overlaps one already found (for this or an earlier phrase) is left out, so earlier phrases win.
 * Empty phrases match nothing.
 */
QList<PhraseMatch> findPhraseMatches(const QString& text, const QStringList& phrases);

} // namespace vantrel
