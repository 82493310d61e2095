// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/DatePattern.h"

#include <QStringList>

namespace vantrel {

namespace {

// Builds one regular expression for dates out of small text pieces: number ranges, month names,
// and days and years in words, joined into six alternative layouts. The pieces use non-capturing
// groups, because the only captures are the separators that \1 to \4 refer back to. Those numbers
// count across the joined layouts, so adding a capturing group or reordering the numeric layouts
// means renumbering them.
const QString gap = QStringLiteral("[\\s\\-]+"); // "twenty-first", "twenty first"

QString units() { return QStringLiteral("(?:one|two|three|four|five|six|seven|eight|nine)"); }

QString teens() {
    return QStringLiteral("(?:ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen)");
}

/// "first" … "thirty-first".
QString dayInWords() {
    const QString ordinalUnits = QStringLiteral("(?:first|second|third|fourth|fifth|sixth|seventh|eighth|ninth)");
    // "Twenty" needs a unit after it and "thirty" takes only "first", which stops the spoken days
    // at thirty-first.
    return QStringLiteral("(?:") + ordinalUnits +
           QStringLiteral("|tenth|eleventh|twelfth|thirteenth|fourteenth|fifteenth|sixteenth|seventeenth|"
                          "eighteenth|nineteenth|twentieth|twenty") +
           gap + ordinalUnits + QStringLiteral("|thirtieth|thirty") + gap + QStringLiteral("first)");
}

/// "nineteen fifty-eight", "nineteen oh five", "two thousand and three", "twenty twelve".
QString yearInWords() {
    const QString tens = QStringLiteral("(?:twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety)");
    // What may follow "nineteen" or "twenty": "fifty-eight" is a ten with a unit, "twelve" a teen,
    // "oh five" a zero with a unit. A lone unit is not enough, so "nineteen five" is no year.
    const QString rest = QStringLiteral("(?:") + tens + QStringLiteral("(?:") + gap + units() + QStringLiteral(")?|") +
                         teens() + QStringLiteral("|(?:oh|o)") + gap + units() + QStringLiteral(")");
    // The tail after "thousand" is optional, so "two thousand" is a year by itself; with a tail it
    // reaches "two thousand and twenty-nine".
    return QStringLiteral("(?:(?:nineteen|twenty)") + gap + rest + QStringLiteral("|two") + gap +
           QStringLiteral("thousand(?:") + gap + QStringLiteral("(?:and") + gap + QStringLiteral(")?(?:") + teens() +
           QStringLiteral("|") + units() + QStringLiteral("|twenty(?:") + gap + units() + QStringLiteral(")?))?)");
}

} // namespace

QString datePattern() {
    // Checks the range only, not the length of the month, so 31/02/1975 still matches.
    const QString day = QStringLiteral("(?:0?[1-9]|[12][0-9]|3[01])");
    const QString month = QStringLiteral("(?:0?[1-9]|1[0-2])");
    const QString year = QStringLiteral("(?:19|20)\\d{2}");
    const QString monthName =
        QStringLiteral("(?:January|February|March|April|May|June|July|August|September|October|November|December|"
                       "Jan|Feb|Mar|Apr|Jun|Jul|Aug|Sept|Sep|Oct|Nov|Dec)");
    // A day as a number, with or without its ordinal ending, or in words.
    const QString spokenDay =
        QStringLiteral("(?:") + day + QStringLiteral("(?:st|nd|rd|th)?|") + dayInWords() + QStringLiteral(")");
    const QString spokenYear = QStringLiteral("(?:") + year + QStringLiteral("|") + yearInWords() + QStringLiteral(")");
    // A back-reference makes both separators the same, so 12/03-1975 is no date. The look-ahead
    // after a two-digit year or a closing day refuses a further numbered part: 10.3.12 matches,
    // but not inside 10.3.12.5. Two-digit years do not accept spaces as separators.
    const QStringList branches{
        // 12/03/1975, 1-3-1975, 12.03.1975, 15 05 2007
        QStringLiteral("\\b") + day + QStringLiteral("([/\\-. ])") + month + QStringLiteral("\\1") + year +
            QStringLiteral("\\b"),
        // 12/03/75, 12.03.75, 18-8-03
        QStringLiteral("\\b") + day + QStringLiteral("([/.\\-])") + month +
            QStringLiteral("\\2\\d{2}\\b(?![.\\-/]\\d)"),
        // 1975-03-12, 1944/08/02, 1944.8.2
        QStringLiteral("\\b") + year + QStringLiteral("([/\\-.])") + month + QStringLiteral("\\3") + day +
            QStringLiteral("\\b(?![.\\-/]\\d)"),
        // 10-Dec-1994, 2-Jul-52, 2/Jul/1952
        QStringLiteral("\\b") + day + QStringLiteral("([/\\-])") + monthName + QStringLiteral("\\4(?:") + year +
            QStringLiteral("|\\d{2})\\b"),
        // March 5, 1990; May 3rd 1958; May the third, 1958
        QStringLiteral("\\b") + monthName + QStringLiteral("\\.?\\s+(?:the\\s+)?") + spokenDay +
            QStringLiteral(",?\\s+") + spokenYear + QStringLiteral("\\b"),
        // 5 March 1990; 3rd May 1958; third of May, 1958
        QStringLiteral("\\b") + spokenDay + QStringLiteral("(?:\\s+of)?\\s+") + monthName +
            QStringLiteral("\\.?,?\\s+") + spokenYear + QStringLiteral("\\b"),
    };
    // The alternatives have no group around them, so a caller adding text before or after must
    // wrap the whole; a capturing group ahead of it would shift \1 to \4.
    return branches.join(QLatin1Char('|'));
}

} // namespace vantrel
