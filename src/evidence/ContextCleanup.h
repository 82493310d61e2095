// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace vantrel {

/**
 * Removes what helps no language model from a pasted or extracted clinical document: page numbers and rules,
 * boilerplate footers, dose-less rows of administration charts, running headers repeated on later pages and
 * repeats of long lines. Every other line stays, in order. Lines carrying a dose or a protected drug term
 * survive everything but page furniture, so a dose is never lost on the way to the model.
 *
 * Pages are separated by form feeds; text without one is a single page and keeps its headers. Lines with a
 * laboratory value (a number with a unit such as mmol/L) are never taken for running headers, and a bare
 * fraction such as "120/80" counts as a page number only on a page's edge lines: elsewhere it is a reading.
 * Stateless and safe on any thread: the patterns are compiled once and then only read.
 */
class ContextCleanup {
public:
    struct Result {
        QString text;
        /// Lines removed per category ("page_furniture", "boilerplate", "admin_grid", "running_header",
        /// "exact_duplicate"); a category that removed nothing has no entry.
        QMap<QString, qint64> removed;
        qint64 originalCharacters = 0; ///< grapheme clusters of the input
        qint64 cleanedCharacters = 0;  ///< grapheme clusters of `text`

        bool operator==(const Result&) const = default;
    };

    /// Cleans `text`, protecting lines that name a drug of the shipped lexicon. Never fails.
    static Result clean(const QString& text);
    /// Cleans `text`; lines containing one of `protectedDrugTerms` (lower-case, matched anywhere in the
    /// lower-cased line) are protected like lines with a dose. Never fails.
    static Result clean(const QString& text, const QStringList& protectedDrugTerms);

    /// The names, aliases and brands of the shipped drug lexicon, lower-cased, each once, in lexicon order;
    /// built on first use. Empty when the lexicon cannot be read.
    static const QStringList& protectedDrugTerms();
};

} // namespace vantrel
