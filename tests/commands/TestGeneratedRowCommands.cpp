// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/RowCommand.h"
#include "commands/RowEditCheck.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

using namespace vantrel;

namespace {

const QStringList kUnits{"one",     "two",     "three",     "four",     "five",    "six",      "seven",
                         "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen", "fourteen",
                         "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
const QStringList kTens{"twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
const QStringList kInstructions{"make it shorter",  "fix the spelling", "remove the unclear",
                                "use metric units", "tidy up",          "bold"};

/// Writes `n` (1 to 99) as digits or in words, with a space or a hyphen between tens and units.
QString spelled(int n, QRandomGenerator& random) {
    if (random.bounded(2) == 0)
        return QString::number(n);
    if (n < 20)
        return kUnits[n - 1];
    const QString tens = kTens[n / 10 - 2];
    if (n % 10 == 0)
        return tens;
    return tens + (random.bounded(2) ? QStringLiteral("-") : QStringLiteral(" ")) + kUnits[n % 10 - 1];
}

QString randomCase(const QString& word, QRandomGenerator& random) {
    switch (random.bounded(3)) {
    case 0:
        return word.toUpper();
    case 1:
        return word.left(1).toUpper() + word.mid(1);
    default:
        return word;
    }
}

/// A well-formed line reference and the rows it names: a single line, a dashed range, or a list.
struct Reference {
    QString text;
    std::set<int> rows;
};

Reference generateReference(QRandomGenerator& random) {
    Reference reference;
    const int form = random.bounded(3);
    if (form == 0) {
        const int row = 1 + random.bounded(99);
        reference.text = randomCase(random.bounded(2) ? QStringLiteral("line") : QStringLiteral("row"), random) +
                         QLatin1Char(' ') + spelled(row, random);
        reference.rows = {row};
        return reference;
    }
    if (form == 1) {
        const int first = 1 + random.bounded(90);
        const int last = first + random.bounded(std::min(60, 100 - first));
        reference.text = QStringLiteral("line ") + spelled(first, random) +
                         (random.bounded(2) ? QStringLiteral(" - ") : QStringLiteral(" \u2013 ")) +
                         spelled(last, random);
        for (int row = first; row <= last; ++row)
            reference.rows.insert(row);
        return reference;
    }
    // Dashes are spaced: "forty-nine" is one number, so "forty-ninety" is no range.
    const QStringList separators{" to ", " through ", " thru ", " - ", " \u2014 "};
    const QStringList joins{" and ", ", ", " & "};
    reference.text =
        randomCase(random.bounded(2) ? QStringLiteral("lines") : QStringLiteral("rows"), random) + QLatin1Char(' ');
    int previous = 1 + random.bounded(20);
    reference.text += spelled(previous, random);
    reference.rows.insert(previous);
    for (int items = random.bounded(4); items > 0; --items) {
        const int next = previous + 1 + random.bounded(10);
        if (next > 99)
            break;
        if (random.bounded(2)) {
            reference.text += separators[random.bounded(separators.size())] + spelled(next, random);
            for (int row = previous; row <= next; ++row)
                reference.rows.insert(row);
        } else {
            reference.text += joins[random.bounded(joins.size())] + spelled(next, random);
            reference.rows.insert(next);
        }
        previous = next;
    }
    return reference;
}

/// Text of any shape: words, digits, dashes, punctuation, line references and stray bits of them.
QString noise(QRandomGenerator& random) {
    const QStringList pieces{"line", "lines", "row",     "rows",   "on",        "in", "to",     "and",
                             "&",    ",",     "-",       "\u2013", "\u2014",    "0",  "3",      "61",
                             "99",   "100",   "twenty",  "eleven", "zero",      ":",  ".",      " ",
                             "  ",   "\n",    "outline", "12a",    "[unclear]", "mg", "\u00E9", "\U0001F44D"};
    QString text;
    for (int n = random.bounded(12); n > 0; --n) {
        text += pieces[random.bounded(pieces.size())];
        if (random.bounded(3))
            text += QLatin1Char(' ');
    }
    return text;
}

} // namespace

/**
 * Generated inputs for the line-reference parser and the edit check: references whose rows are known, text
 * of any shape for the parser's guarantees, and edits whose verdict follows from how they were made. The seed
 * is fixed so a failure repeats; VANTREL_GENERATED_ROUNDS raises the number of rounds for a longer run.
 */
class TestGeneratedRowCommands : public QObject {
    Q_OBJECT

    int rounds() const {
        const int asked = qEnvironmentVariableIntValue("VANTREL_GENERATED_ROUNDS");
        return asked > 0 ? asked : 3000;
    }

private Q_SLOTS:
    void referencesGiveTheirRows() {
        QRandomGenerator random(2201);
        for (int i = 0; i < rounds(); ++i) {
            const Reference reference = generateReference(random);
            const QString instruction = kInstructions[random.bounded(kInstructions.size())];
            const bool before = random.bounded(2);
            const QString prefix = random.bounded(2) ? QStringLiteral("on ") : QString();
            const QString text = before ? prefix + reference.text + QStringLiteral(" ") + instruction
                                        : instruction + QStringLiteral(" ") + prefix + reference.text;
            const std::optional<RowCommand> parsed = RowCommand::parse(text);
            if (reference.rows.size() > 60) {
                QVERIFY2(!parsed, qPrintable(text));
                continue;
            }
            QVERIFY2(parsed, qPrintable(text));
            QVERIFY2(parsed->rows == reference.rows, qPrintable(text));
            QVERIFY2(parsed->instruction == instruction,
                     qPrintable(text + QStringLiteral(" -> ") + parsed->instruction));
        }
    }

    void anyTextGivesASafeCommandOrNone() {
        QRandomGenerator random(2202);
        for (int i = 0; i < rounds(); ++i) {
            const QString text = noise(random);
            const std::optional<RowCommand> parsed = RowCommand::parse(text);
            if (!parsed)
                continue;
            QVERIFY2(!parsed->rows.empty() && parsed->rows.size() <= 60, qPrintable(text));
            QVERIFY2(*parsed->rows.begin() >= 1, qPrintable(text));
            QVERIFY2(parsed->instruction == parsed->instruction.trimmed(), qPrintable(text));
            QVERIFY2(!parsed->instruction.startsWith(QLatin1Char('.')), qPrintable(text));
        }
    }

    void editsAreJudgedByWhatTheyAdd() {
        QRandomGenerator random(2203);
        const QStringList words{"ramipril", "daily", "BP", "review", "mg", "[unclear]", "the", "and", "\u00E9t\u00E9"};
        for (int i = 0; i < rounds(); ++i) {
            QStringList sentWords;
            QSet<QString> sentNumbers;
            for (int n = 1 + random.bounded(12); n > 0; --n) {
                if (random.bounded(4) == 0) {
                    const QString number = QString::number(random.bounded(500));
                    sentWords.append(number);
                    sentNumbers.insert(number);
                } else {
                    sentWords.append(words[random.bounded(words.size())]);
                }
            }
            const QString sent = sentWords.join(QLatin1Char(' '));
            const QString instruction = QStringLiteral("change the dose to twenty five mg");

            // Reordering and dropping words adds nothing; at most it parts a dose from its unit or frequency, or
            // moves a number.
            QStringList kept = sentWords;
            std::shuffle(kept.begin(), kept.end(), random);
            kept = kept.mid(0, random.bounded(kept.size() + 1));
            const auto reordered = RowEditCheck::checkEdit(sent, kept.join(QLatin1Char(' ')), instruction);
            QVERIFY2(!reordered || reordered->kind == RowEditCheck::Rejection::Kind::lostQuantity, qPrintable(sent));
            // The instruction's spoken number may come in.
            QVERIFY(!RowEditCheck::checkEdit(sent, sent + QStringLiteral(" 25"), instruction));

            // A number of neither is named.
            QString added;
            do {
                added = QString::number(500 + random.bounded(100000));
            } while (sentNumbers.contains(added) || added == QLatin1String("25"));
            const auto rejected = RowEditCheck::checkEdit(sent, sent + QLatin1Char(' ') + added, instruction);
            QVERIFY2(rejected && rejected->kind == RowEditCheck::Rejection::Kind::newNumber &&
                         rejected->number == added,
                     qPrintable(sent + QStringLiteral(" + ") + added));

            // The length limit: twice the sent characters plus 120, and not one more. The padding follows the
            // sent words, so that no dose of them goes.
            const qsizetype limit = 2 * sent.size() + 120; // the generated words are one unit per character
            const QString padded = sent + QLatin1Char(' ') + QString(limit - sent.size() - 1, u'a');
            QVERIFY(!RowEditCheck::checkEdit(sent, padded, instruction));
            const auto tooLong = RowEditCheck::checkEdit(sent, padded + QLatin1Char('a'), instruction);
            QVERIFY(tooLong && tooLong->kind == RowEditCheck::Rejection::Kind::tooLong);
        }
    }

    // Lines made of what the checks read (counts, doses, terms, negations, sides, drugs, punctuation) pass unchanged
    // and ask nothing.
    void unchangedEditsAlwaysPass() {
        QRandomGenerator random(2204);
        const QStringList pieces{"1",
                                 "7",
                                 "500",
                                 "2.5",
                                 "1,000",
                                 "mg",
                                 "g",
                                 "mcg/kg",
                                 "qds",
                                 "bd",
                                 "tid",
                                 "mane",
                                 "PO",
                                 "IV",
                                 "for",
                                 "x",
                                 "days",
                                 "weeks",
                                 "then",
                                 "max",
                                 "total",
                                 "per",
                                 "dose",
                                 "No",
                                 "not",
                                 "denies",
                                 "without",
                                 "left",
                                 "Right",
                                 "-sided",
                                 "bilateral",
                                 "allergic",
                                 "NFR",
                                 "for resuscitation",
                                 "hypertension",
                                 "metoprolol",
                                 "folic acid",
                                 ",",
                                 ";",
                                 ".",
                                 "/",
                                 "\n",
                                 "(",
                                 ")",
                                 "-",
                                 "don't",
                                 "SOB",
                                 "ruled out",
                                 "but",
                                 "no change",
                                 "two hundred and",
                                 "second",
                                 "stopped",
                                 "3/7",
                                 "L"};
        const KnownDrugNames drugs({{"metoprolol"}, {"folic acid"}});
        for (int i = 0; i < rounds(); ++i) {
            QString line;
            for (int n = 1 + random.bounded(14); n > 0; --n) {
                line += pieces[random.bounded(pieces.size())];
                if (random.bounded(4))
                    line += QLatin1Char(' ');
            }
            const QString instruction = kInstructions[random.bounded(kInstructions.size())];
            const auto rejection = RowEditCheck::checkEdit(line, line, instruction);
            QVERIFY2(!rejection,
                     qPrintable(line + QStringLiteral(" -> ") + (rejection ? rejection->name() : QString())));
            const QList<EditLicence::Change> asked = RowEditCheck::unlicensedChanges(line, line, instruction, drugs);
            QVERIFY2(asked.isEmpty(),
                     qPrintable(line + QStringLiteral(" -> ") +
                                (asked.isEmpty() ? QString() : RowEditCheck::question(asked, "line 1"))));
        }
    }
};

QTEST_GUILESS_MAIN(TestGeneratedRowCommands)
#include "TestGeneratedRowCommands.moc"
