// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ContextCleanup.h"

#include "core/Graphemes.h"
#include "medication/DrugLexicon.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <array>

namespace vantrel {

namespace {

// Strips page furniture, boilerplate and repeats from text while holding on to lines that may
// carry doses, drug names or lab values. clean() splits the text into pages at form feeds, finds
// each page's edge lines and the headers recurring among them, then takes every line through a
// fixed order of tests. A test that drops a line counts it under its category and ends the work on
// it. Dose and drug lines are exempt from some of the tests, not from all. The patterns and drug
// terms are built once and shared between calls.
QRegularExpression pattern(const QString& expression, bool caseInsensitive) {
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression compiled(expression, options);
    compiled.optimize();
    return compiled;
}

struct Patterns {
    // The lookahead turns away a unit followed by a slash, so "5 mg" is a dose and "5 mg/L" is
    // not. Case matters here: if it were ignored, the "0800 G" of an administration row would read
    // as a dose in g and clean() would keep the row.
    QRegularExpression doseToken = pattern(
        QStringLiteral(
            R"(\b[0-9]+(?:\.[0-9]+)?\s*(?:mg|MG|Mg|g|micrograms?|MICROGRAMS?|mcg|MCG|ug|units?|Units?|UNITS?|mL|ml|ML|mmol|IU)\b(?!/))"),
        false);
    QRegularExpression pageNumberLine = pattern(
        QStringLiteral(R"(^\s*(?:page\s+[0-9]+\s*(?:of\s+[0-9]+)?|[0-9]+\s*/\s*[0-9]+|-\s*[0-9]+\s*-)\s*$)"), true);
    // "120/80" alone may be a blood pressure: it is a page number only where page numbers stand.
    QRegularExpression bareFractionLine = pattern(QStringLiteral(R"(^\s*[0-9]+\s*/\s*[0-9]+\s*$)"), false);
    // A number with a unit per volume, time or mass ("140 mmol/L", "4.5 x10^9/L", "60 mL/min").
    QRegularExpression labValue =
        pattern(QStringLiteral(R"(\b[0-9]+(?:\.[0-9]+)?\s*[A-Za-z\x{00B5}\x{03BC}][A-Za-z0-9\x{00B5}\x{03BC}^]*)"
                               R"(\s*/\s*[A-Za-z0-9]+)"),
                false);
    // Takes in the spaces on both sides, so it must be replaced by a space, not by nothing, or the
    // words around it would run together.
    QRegularExpression inlinePageMarker = pattern(QStringLiteral(R"(\s*\|?\s*page\s+[0-9]+\s+of\s+[0-9]+\s*)"), true);
    QRegularExpression separatorLine = pattern(QStringLiteral(R"(^\s*[-=_*.|]{4,}\s*$)"), false);
    QRegularExpression administrationRow = pattern(
        QStringLiteral(
            R"(^\s*(?:[0-9]{1,2}/[0-9]{1,2}\s+[0-9]{4}\s+(?:G|W|R|N|S|--|CEASED)\b.*|last given\s+[0-9]{1,2}/[0-9]{1,2}\b.*)$)"),
        true);
    QRegularExpression digit = pattern(QStringLiteral("[0-9]"), false);
    QRegularExpression whitespaceRun = pattern(QStringLiteral(R"(\s+)"), false);
    // The captured character before the run keeps indentation out of the match: only gaps inside a
    // line are narrowed, five spaces becoming three.
    QRegularExpression spaceRun = pattern(QStringLiteral(R"((\S) {3,})"), false);
    QRegularExpression blankLineRun = pattern(QStringLiteral("\n{3,}"), false);
    // A match anywhere drops the whole line, so each pattern has to be narrow. The array size must
    // equal the number of entries: a spare element would be a default-constructed expression,
    // whose empty pattern matches every line.
    std::array<QRegularExpression, 13> boilerplate{
        pattern(QStringLiteral(R"(\bprinted\b.{0,20}[0-9]{1,2}/[0-9]{1,2}/[0-9]{2,4})"), true),
        pattern(QStringLiteral(R"(\bconfidential\b.{0,80}\b(intended|addressee|privileged))"), true),
        pattern(QStringLiteral(R"(received this (document|message|fax) in error)"), true),
        pattern(QStringLiteral(R"(\bswitchboard\b|\bfacsimile\b|\bfax\b\s*[:(]?\s*\(?0[0-9])"), true),
        pattern(QStringLiteral(R"(\b(ABN|ACN)\s*[0-9])"), true),
        pattern(QStringLiteral(R"(\bprovider (no|number)\.?\b)"), true),
        pattern(QStringLiteral(R"(https?://|www\.|\S+@\S+\.\w+)"), true),
        pattern(QStringLiteral(R"(\b(NATA|RCPA|APA No)\b)"), true),
        pattern(QStringLiteral(R"(\bresults relate only to\b)"), true),
        pattern(QStringLiteral(R"(\bdocument id\b|\bour ref\b|\blab ref\b|\blab no\.?\b)"), true),
        pattern(QStringLiteral(R"(\bkey:\s*\w=)"), true),
        pattern(QStringLiteral(R"(\bnot checked by author\b|\bdictated\b.{0,30}\btyped\b)"), true),
        pattern(QStringLiteral(R"(\belectronically signed by\b|\bauthori[sz]ed by\b)"), true),
    };
};

const Patterns& patterns() {
    static const Patterns shared; // initialised once, thread-safe
    return shared;
}

bool isBlank(const QString& line) { return line.trimmed().isEmpty(); }

QString withoutTrailingSpace(QString line) {
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    line.truncate(end);
    return line;
}

// Makes the same header on different pages compare equal: "Ward 3  Page 2 of 5" becomes "ward #".
// The page marker has to go before the digits are masked, as its pattern looks for digits.
QString headerKey(QString line) {
    const Patterns& p = patterns();
    line.replace(p.inlinePageMarker, QStringLiteral(" "));
    line.replace(p.digit, QStringLiteral("#"));
    line.replace(p.whitespaceRun, QStringLiteral(" "));
    return line.trimmed().toLower();
}

// Digits stay, unlike in headerKey(), so two lines that differ in a number are not duplicates.
QString duplicateKey(QString line) {
    line.replace(patterns().whitespaceRun, QStringLiteral(" "));
    return line.trimmed().toLower();
}

/// Indexes of a page's edge lines: its first six and last four non-blank lines.
QSet<qsizetype> edgeLineIndexes(const QStringList& page) {
    QList<qsizetype> nonBlank;
    for (qsizetype i = 0; i < page.size(); ++i) {
        if (!isBlank(page.at(i)))
            nonBlank.append(i);
    }
    QSet<qsizetype> edges;
    for (qsizetype n = 0; n < nonBlank.size(); ++n) {
        // With 12 non-blank lines, positions 0 to 5 and 8 to 11 are edges and two lines are left
        // as the middle. A page of ten or fewer is all edge.
        if (n < 6 || n >= nonBlank.size() - 4)
            edges.insert(nonBlank.at(n));
    }
    return edges;
}

QSet<QString> runningHeaderKeys(const QList<QStringList>& pages, const QList<QSet<qsizetype>>& edges) {
    if (pages.size() < 2)
        return {};
    QHash<QString, int> pagesHolding;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        // A set per page, so a line repeated within one page counts once for it.
        QSet<QString> keys;
        for (qsizetype index : edges.at(p))
            keys.insert(headerKey(pages.at(p).at(index)));
        for (const QString& key : keys)
            ++pagesHolding[key];
    }
    // Half the pages, rounded up: 2 of 4, 3 of 5. Two pages need their own case, since the formula
    // would give 1 and make every edge line a header.
    const int threshold = pages.size() == 2 ? 2 : int((pages.size() + 1) / 2);
    QSet<QString> result;
    for (auto it = pagesHolding.cbegin(); it != pagesHolding.cend(); ++it) {
        if (it.value() >= threshold)
            result.insert(it.key());
    }
    return result;
}

// The terms must already be lower case, as only the line is lowered here. They match inside longer
// words too. An empty term is skipped because every string contains it, which would protect every
// line.
bool isProtected(const QString& line, const QStringList& terms) {
    if (patterns().doseToken.match(line).hasMatch())
        return true;
    const QString lower = line.toLower();
    for (const QString& term : terms) {
        if (!term.isEmpty() && lower.contains(term))
            return true;
    }
    return false;
}

bool matchesBoilerplate(const QString& line) {
    for (const QRegularExpression& expression : patterns().boilerplate) {
        if (expression.match(line).hasMatch())
            return true;
    }
    return false;
}

} // namespace

// Flattens the lexicon's groups into one list on the first call, lower-cased as isProtected()
// needs and without repeats.
const QStringList& ContextCleanup::protectedDrugTerms() {
    static const QStringList terms = [] {
        QStringList result;
        QSet<QString> seen;
        for (const QStringList& group : DrugLexicon::groups()) {
            for (const QString& name : group) {
                const QString term = name.toLower();
                if (!term.isEmpty() && !seen.contains(term)) {
                    seen.insert(term);
                    result.append(term);
                }
            }
        }
        return result;
    }();
    return terms;
}

ContextCleanup::Result ContextCleanup::clean(const QString& text) { return clean(text, protectedDrugTerms()); }

ContextCleanup::Result ContextCleanup::clean(const QString& text, const QStringList& protectedDrugTerms) {
    const Patterns& p = patterns();
    Result result;
    result.originalCharacters = graphemes::count(text);

    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QList<QStringList> pages;
    for (const QString& pageText : normalised.split(QChar(0x000C))) {
        QStringList lines;
        for (const QString& line : pageText.split(QLatin1Char('\n')))
            lines.append(withoutTrailingSpace(line));
        pages.append(lines);
    }
    // Edges and header keys need all pages, so they are worked out before any line is dropped.
    QList<QSet<qsizetype>> edges;
    for (const QStringList& page : pages)
        edges.append(edgeLineIndexes(page));
    const QSet<QString> headerKeys = runningHeaderKeys(pages, edges);

    const auto count = [&result](const char* category) { ++result.removed[QString::fromLatin1(category)]; };
    QSet<QString> seenDuplicates;
    QSet<QString> seenHeaders;
    QStringList output;
    for (qsizetype pageIndex = 0; pageIndex < pages.size(); ++pageIndex) {
        const QStringList& page = pages.at(pageIndex);
        for (qsizetype i = 0; i < page.size(); ++i) {
            QString line = page.at(i);
            if (isBlank(line)) {
                // Kept as a paragraph break; runs of them are shortened at the end.
                output.append(QString());
                continue;
            }
            const bool lineProtected = isProtected(line, protectedDrugTerms);
            const bool edgeLine = edges.at(pageIndex).contains(i);
            const bool pageNumber =
                p.pageNumberLine.match(line).hasMatch() && (edgeLine || !p.bareFractionLine.match(line).hasMatch());
            // Protection is not asked about: both patterns must fill the whole line, which leaves
            // no space for a dose.
            if (pageNumber || p.separatorLine.match(line).hasMatch()) {
                count("page_furniture");
                continue;
            }
            if (!lineProtected && matchesBoilerplate(line)) {
                count("boilerplate");
                continue;
            }
            // Only a dose saves such a row; a drug name alone does not.
            if (p.administrationRow.match(line).hasMatch() && !p.doseToken.match(line).hasMatch()) {
                count("admin_grid");
                continue;
            }
            // The first occurrence of a header stays and later ones go. Lab values are left out
            // because the key masks digits: "Sodium 140 mmol/L" and "Sodium 128 mmol/L" share one
            // key, and the second result would be lost.
            if (!lineProtected && edgeLine && !p.labValue.match(line).hasMatch()) {
                const QString key = headerKey(line);
                if (headerKeys.contains(key)) {
                    if (seenHeaders.contains(key)) {
                        count("running_header");
                        continue;
                    }
                    seenHeaders.insert(key);
                }
            }
            // Taken before the inline marker is removed, so long lines that differ only in "page 1
            // of 3" and "page 2 of 3" both stay.
            const QString key = duplicateKey(line);
            if (!lineProtected) {
                // Repeats with a key shorter than 60 characters are kept.
                if (key.size() >= 60 && seenDuplicates.contains(key)) {
                    count("exact_duplicate");
                    continue;
                }
                seenDuplicates.insert(key);
                // A protected line keeps its marker. Replacing one at the end of a line leaves a
                // space there, hence the second trim.
                line.replace(p.inlinePageMarker, QStringLiteral(" "));
                line = withoutTrailingSpace(line);
            } else {
                seenDuplicates.insert(key);
            }
            line.replace(p.spaceRun, QStringLiteral("\\1   "));
            output.append(line);
        }
    }

    QString joined = output.join(QLatin1Char('\n'));
    // Dropping lines brings the blank lines around them together; three or more newlines shrink to
    // two, which is one blank line.
    joined.replace(p.blankLineRun, QStringLiteral("\n\n"));
    result.text = joined.trimmed();
    result.cleanedCharacters = graphemes::count(result.text);
    return result;
}

} // namespace vantrel
