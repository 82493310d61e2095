// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/ClinicalVocabulary.h"

#include "core/LiteralOccurrences.h"
#include "enhance/ShippedLists.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace vantrel::ClinicalVocabulary {

namespace {

/// The table's entries: its single words by class (lower-cased), and its phrases of several words or parts.
struct Table {
    QSet<QString> abbreviations;
    QSet<QString> eponyms;
    QSet<QString> placesAndServices;
    QStringList phrases;
};

// Parses the list on the first call and keeps it in a function-local static, which C++ initialises
// once even when several threads arrive together, so the returned reference stays valid for all
// callers.
const Table& table() {
    static const Table read = [] {
        Table table;
        static const QRegularExpression oneWord(QStringLiteral("^\\p{L}+$"));
        // Entries that come before the first heading land with the places and services, and so do
        // those under a heading that matches neither prefix below.
        QSet<QString>* words = &table.placesAndServices;
        for (const QString& entry : ShippedLists::lines(QStringLiteral("ClinicalVocabulary.txt"))) {
            if (entry.startsWith(QLatin1Char('['))) {
                words = entry.startsWith(QLatin1String("[abbreviations")) ? &table.abbreviations
                        : entry.startsWith(QLatin1String("[eponym"))      ? &table.eponyms
                                                                          : &table.placesAndServices;
            } else if (oneWord.match(entry).hasMatch()) {
                // Only an entry made wholly of letters gets here. One with a space, digit or
                // hyphen, such as "SF-36", becomes a phrase instead, so the single-word lookups do
                // not find it from this table.
                words->insert(entry.toLower());
            } else {
                table.phrases.append(entry);
            }
        }
        return table;
    }();
    return read;
}

} // namespace

bool isMedicalWord(const QString& lower) {
    static const QSet<QString> words = ShippedLists::words(QStringLiteral("MedicalWords.txt"));
    return words.contains(lower);
}

// Like the other lookups, this compares exactly, so the caller has to lower-case the word first:
// "DEXA" would miss where "dexa" is found.
bool isAbbreviation(const QString& lower) {
    static const QSet<QString> words = ShippedLists::words(QStringLiteral("MedicalAbbreviations.txt"));
    return words.contains(lower) || table().abbreviations.contains(lower);
}

bool isPlaceOrService(const QString& lower) { return table().placesAndServices.contains(lower); }

bool isProperTerm(const QString& lower) {
    static const QSet<QString> words = ShippedLists::words(QStringLiteral("MedicalProperTerms.txt"));
    return words.contains(lower);
}

bool isEponym(const QString& lower) {
    static const QSet<QString> words = ShippedLists::words(QStringLiteral("MedicalEponyms.txt"));
    return words.contains(lower) || table().eponyms.contains(lower);
}

QString withPhrasesLowered(const QString& text) {
    literals::ClaimOptions options;
    options.wholeWords = true;
    options.anyCase = true;
    options.anySpacing = true;
    // Longest first, so that "Alfred Hospital" does not break "Royal Prince Alfred Hospital".
    static const QStringList phrases = [] {
        QStringList ordered;
        for (const qsizetype index : literals::longestFirst(table().phrases))
            ordered.append(table().phrases.at(index));
        return ordered;
    }();
    // Positions come from `text`, so the copy must keep its length. Lowering one QChar at a time
    // ensures that, whereas lowering a whole string can lengthen it. In "Seen at Royal Melbourne
    // Hospital" the phrase starts at 8 with length 24, so characters 8 to 31 change.
    QString lowered = text;
    for (const literals::Occurrence& phrase : literals::claim(text, phrases, options)) {
        for (qsizetype at = phrase.start; at < phrase.start + phrase.length; ++at)
            lowered[at] = lowered.at(at).toLower();
    }
    return lowered;
}

} // namespace vantrel::ClinicalVocabulary
