// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/RowCommand.h"

#include <QTest>

using namespace vantrel;

using Rows = std::set<int>;
Q_DECLARE_METATYPE(Rows)

namespace {

Rows span(int first, int last) {
    Rows rows;
    for (int row = first; row <= last; ++row)
        rows.insert(row);
    return rows;
}

} // namespace

class TestRowCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parsesLineReferences_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isRowCommand");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("instruction");
        QTest::newRow("digit") << "line 3 make it shorter" << true << Rows{3} << "make it shorter";
        QTest::newRow("cut from the middle") << "Make line 3 shorter" << true << Rows{3} << "Make shorter";
        QTest::newRow("preposition and comma go")
            << "On line 4, remove the unclear" << true << Rows{4} << "remove the unclear";
        QTest::newRow("in prefix") << "in row 2 fix it" << true << Rows{2} << "fix it";
        QTest::newRow("range and list") << "lines 2 to 4 and 7 tidy up" << true << Rows{2, 3, 4, 7} << "tidy up";
        QTest::newRow("comma, ampersand, colon")
            << "rows 2, 5 & 9: fix spelling" << true << Rows{2, 5, 9} << "fix spelling";
        QTest::newRow("through") << "rows 4 through 6 bold" << true << span(4, 6) << "bold";
        QTest::newRow("thru") << "rows 4 thru 6 bold" << true << span(4, 6) << "bold";
        QTest::newRow("em dash in a list") << "lines 4\u20146 bold" << true << span(4, 6) << "bold";
        QTest::newRow("words with hyphen and space")
            << "lines twenty-one to twenty three" << true << span(21, 23) << "";
        QTest::newRow("tens word") << "line fifty go" << true << Rows{50} << "go";
        QTest::newRow("longest unit wins") << "line seventeen go" << true << Rows{17} << "go";
        QTest::newRow("ninety-nine") << "row ninety-nine go" << true << Rows{99} << "go";
        QTest::newRow("two to four in words")
            << "on rows two to four remove the unclear" << true << span(2, 4) << "remove the unclear";
        QTest::newRow("single form with hyphen") << "line 3-5 bold" << true << span(3, 5) << "bold";
        QTest::newRow("single form with en dash") << "line 3\u20135 bold" << true << span(3, 5) << "bold";
        QTest::newRow("single form takes no 'to'") << "line 3 to 5 bold" << true << Rows{3} << "to 5 bold";
        QTest::newRow("only the first reference") << "line 3 and line 5 fix" << true << Rows{3} << "and line 5 fix";
        QTest::newRow("one separator between numbers") << "lines 3, 4, and 5 fix" << true << Rows{3, 4} << "and 5 fix";
        QTest::newRow("exactly 60 rows") << "lines 1 to 60 fix" << true << span(1, 60) << "fix";
        QTest::newRow("upper case") << "LINE 3 fix" << true << Rows{3} << "fix";
        QTest::newRow("reference alone") << "line 3" << true << Rows{3} << "";
        QTest::newRow("leading full stops dropped") << "line 3 . fix it" << true << Rows{3} << "fix it";
        QTest::newRow("descending range") << "lines 5 to 3 fix" << false << Rows{} << "";
        QTest::newRow("row zero") << "line 0 fix" << false << Rows{} << "";
        QTest::newRow("more than 60 rows") << "lines 1 to 61 fix" << false << Rows{} << "";
        QTest::newRow("zero in words") << "line zero fix" << false << Rows{} << "";
        QTest::newRow("twenty-eleven") << "line twenty-eleven fix" << false << Rows{} << "";
        QTest::newRow("inside a word") << "outline 3 fix" << false << Rows{} << "";
        QTest::newRow("number glued to a letter") << "line 12a fix" << false << Rows{} << "";
        QTest::newRow("no reference") << "make it more concise" << false << Rows{} << "";
    }
    void parsesLineReferences() {
        QFETCH(QString, text);
        QFETCH(bool, isRowCommand);
        QFETCH(Rows, rows);
        QFETCH(QString, instruction);
        const std::optional<RowCommand> parsed = RowCommand::parse(text);
        QCOMPARE(parsed.has_value(), isRowCommand);
        if (parsed) {
            QCOMPARE(parsed->rows, rows);
            QCOMPARE(parsed->instruction, instruction);
        }
    }

    void numberValues_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("value"); // -1: no number
        QTest::newRow("digits") << "42" << 42;
        QTest::newRow("signed") << "+7" << 7;
        QTest::newRow("zero word") << "zero" << 0;
        QTest::newRow("unit word, any case") << " Nineteen " << 19;
        QTest::newRow("tens alone") << "forty" << 40;
        QTest::newRow("tens and unit, hyphen") << "eighty-one" << 81;
        QTest::newRow("tens and unit, space") << "thirty two" << 32;
        QTest::newRow("tens and a teen") << "twenty-eleven" << -1;
        QTest::newRow("three pieces") << "twenty one two" << -1;
        QTest::newRow("hundred is not known") << "hundred" << -1;
    }
    void numberValues() {
        QFETCH(QString, token);
        QFETCH(int, value);
        QCOMPARE(RowCommand::numberValue(token).value_or(-1), value);
    }

    void lineLabelNamesTheSpan() {
        QCOMPARE((RowCommand{{4}, {}}.lineLabel()), QStringLiteral("line 4"));
        QCOMPARE((RowCommand{{2, 7}, {}}.lineLabel()), QStringLiteral("lines 2\u20137"));
    }
};

QTEST_GUILESS_MAIN(TestRowCommand)
#include "TestRowCommand.moc"
