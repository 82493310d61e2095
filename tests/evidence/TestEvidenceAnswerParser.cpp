// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/EvidenceAnswerParser.h"
#include "support/TestEnvironment.h"

#include <QTest>

using namespace vantrel;

namespace {

using Details = EvidenceAnswerParser::Details;

// Checks how EvidenceAnswerParser turns a plain-text search answer into a header and a list of
// papers. The details rows cover the bracketed tail of a paper line, split by parseDetails() into
// authors, year, citation count and journal. The answers rows give parse() whole texts and cover
// which lines start a paper, what becomes the header and where abstracts begin and end. In both
// tables an absent value is an empty optional, written as none for numbers, and differs from zero
// or an empty string.
const std::optional<qint64> none;

// Fills the struct by position, so the arguments must stay in the order of its fields. The
// abstract defaults to empty for rows whose paper has no text below it.
EvidencePaper paper(qint64 index, const QString& title, const QString& url, const QString& authors,
                    std::optional<qint64> year, std::optional<qint64> count, const QString& journal,
                    const QString& abstract = {}) {
    return {index, title, url, authors, year, count, journal, abstract};
}

} // namespace

// Test table columns pass through Qt's meta-type system, which needs these types declared. The
// macro specialises a template and so has to stand outside any namespace.
Q_DECLARE_METATYPE(Details)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(QList<EvidencePaper>)

class TestEvidenceAnswerParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The citation count is the anchor of these rows: a number directly before it is the year,
    // what precedes that is the authors and what follows is the journal. Without a usable anchor
    // the whole text lands in authors.
    void details_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Details>("expected");
        QTest::newRow("year, count, journal") << "Author A, Author B, 2021, 150 citations, Journal X"
                                              << Details{"Author A, Author B", 2021, 150, "Journal X"};
        // "n.d." is not a number, so it stays with the authors and the year remains empty.
        QTest::newRow("no year before the count")
            << "Author A, n.d., 3 citations, Journal Y" << Details{"Author A, n.d.", none, 3, "Journal Y"};
        // A count with nothing before it is not taken as one, so even the journal stays in the
        // authors text.
        QTest::newRow("count first keeps the whole text")
            << "1 citation, Journal Y" << Details{"1 citation, Journal Y", none, none, ""};
        QTest::newRow("capital C is no count")
            << "Author A, 2020, 12 Citations" << Details{"Author A, 2020, 12 Citations", none, none, ""};
        // The outer blanks survive because the fallback hands the text back verbatim; trimming
        // belongs to the split only.
        QTest::newRow("no count keeps the untrimmed text")
            << " Author A , 2020 " << Details{" Author A , 2020 ", none, none, ""};
        // The comma inside 1,234 must not act as a separator, or 1 would end up before the count
        // and 234 would be the count.
        QTest::newRow("thousands separator")
            << "Author A, 2020, 1,234 citations" << Details{"Author A", 2020, 1234, ""};
        QTest::newRow("two separators") << "Author A, 2020, 1,234,567 citations, J"
                                        << Details{"Author A", 2020, 1234567, "J"};
        // "2020,123" could pass for one number with a separator; it has to split into year 2020
        // and count 123.
        QTest::newRow("year and count without a blank between")
            << "Author A, 2020,123 citations" << Details{"Author A", 2020, 123, ""};
        QTest::newRow("commas after the count stay in the journal")
            << "Author C, 2019, 7 citations, Journal Z, Suppl" << Details{"Author C", 2019, 7, "Journal Z, Suppl"};
        QTest::newRow("only the year before the count") << "2019, 7 citations" << Details{"", 2019, 7, ""};
        // The blank piece is trimmed to nothing but not dropped, so joining "Author A" and "" with
        // a comma and a blank leaves "Author A, ".
        QTest::newRow("blank piece stays empty")
            << "Author A,  , 2019, 7 citations" << Details{"Author A, ", 2019, 7, ""};
        // Twenty nines do not fit in 64 bits. The count is left empty, yet the phrase still marks
        // the split, so authors and year are found.
        QTest::newRow("count too large") << "Author A, 2019, 99999999999999999999 citations"
                                         << Details{"Author A", 2019, none, ""};
        // The sign is accepted and the year is not checked for a plausible range.
        QTest::newRow("signed year") << "Author A, -5, 1 citation" << Details{"Author A", -5, 1, ""};
    }

    void details() {
        QFETCH(QString, text);
        QFETCH(Details, expected);
        const Details got = EvidenceAnswerParser::parseDetails(text);
        QCOMPARE(got.authors, expected.authors);
        QCOMPARE(got.year, expected.year);
        QCOMPARE(got.citationCount, expected.citationCount);
        QCOMPARE(got.journal, expected.journal);
    }

    // A paper line needs a number, a linked title and details with a citation count. Anything else
    // is an ordinary line: header material before the first paper, abstract text after it.
    void answers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("header");
        QTest::addColumn<QList<EvidencePaper>>("papers");

        QTest::newRow("empty") << "" << std::optional<QString>() << QList<EvidencePaper>();
        QTest::newRow("only an introduction")
            << "  Here is what I found.\t\n\n"
            << std::optional<QString>("Here is what I found.") << QList<EvidencePaper>();
        // The dropped remark appears in neither header nor abstract, but answers() checks that
        // rawText still holds it.
        QTest::newRow("second line before the first paper is dropped")
            << "Intro\nStray remark\n[1] [T](https://e.org/1) (A, 2020, 5 citations, J)"
            << std::optional<QString>("Intro")
            << QList<EvidencePaper>{paper(1, "T", "https://e.org/1", "A", 2020, 5, "J")};
        // Blank lines around an abstract go while the one between its paragraphs stays. Nothing
        // marks the end of the last abstract, so the closing remark becomes part of it.
        QTest::newRow("indented paper lines, abstracts with a kept blank line and a closing remark")
            << "Intro\n"
               "\t [1] [First paper.](https://e.org/1) (A, 2020, 5 citations, J)  \n"
               "\n"
               "Para one.\n"
               "\n"
               "Para two.\n"
               "\n"
               "[2] [Second](https://e.org/2) (B, 2019, 1 citation)\n"
               "Abstract two.\n"
               "Closing remark."
            << std::optional<QString>("Intro")
            << QList<EvidencePaper>{
                   paper(1, "First paper.", "https://e.org/1", "A", 2020, 5, "J", "Para one.\n\nPara two."),
                   paper(2, "Second", "https://e.org/2", "B", 2019, 1, "", "Abstract two.\nClosing remark.")};
        // The repeated 3 is neither renumbered nor merged, so an index is not a unique key.
        QTest::newRow("numbers kept as written, papers in line order")
            << "[1] [A](u1) (x, 1 citation)\n[3] [B](u2) (y, 2 citations)\n[3] [C](u3) (z, 3 citations)"
            << std::optional<QString>()
            << QList<EvidencePaper>{paper(1, "A", "u1", "x", none, 1, ""), paper(3, "B", "u2", "y", none, 2, ""),
                                    paper(3, "C", "u3", "z", none, 3, "")};
        QTest::newRow("lines ending in CR LF")
            << "Intro\r\n[1] [T](https://e.org/1) (A, 2020, 5 citations, J)\r\nAbstract.\r\n"
            << std::optional<QString>("Intro")
            << QList<EvidencePaper>{paper(1, "T", "https://e.org/1", "A", 2020, 5, "J", "Abstract.")};
        // Without details the first line is no paper, and as the first ordinary line it becomes
        // the header.
        QTest::newRow("missing details make an ordinary line")
            << "[1] [T](https://e.org/1)\n[2] [U](https://e.org/2) (A, 1 citation)"
            << std::optional<QString>("[1] [T](https://e.org/1)")
            << QList<EvidencePaper>{paper(2, "U", "https://e.org/2", "A", none, 1, "")};
        // Unlike an oversized citation count, an oversized paper number disqualifies the whole
        // line.
        QTest::newRow("number beyond 64 bits is an ordinary line")
            << "[99999999999999999999] [T](u) (A, 1 citation)"
            << std::optional<QString>("[99999999999999999999] [T](u) (A, 1 citation)") << QList<EvidencePaper>();
        // Stopping at the first closing bracket would cut the title to "A [b" and the link target
        // before its last parenthesis.
        QTest::newRow("bracketed title, parenthesised link target")
            << "[1] [A [b] c](https://e.org/x(1)) (A, 2021, 4 citations)" << std::optional<QString>()
            << QList<EvidencePaper>{paper(1, "A [b] c", "https://e.org/x(1)", "A", 2021, 4, "")};
    }

    void answers() {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, header);
        QFETCH(QList<EvidencePaper>, papers);
        const EvidenceSearchResult result = EvidenceAnswerParser::parse(QStringLiteral("statins?"), text);
        QCOMPARE(result.query, QStringLiteral("statins?"));
        QCOMPARE(result.rawText, text);
        // Comparing the optionals tells a missing header from an empty one.
        QCOMPARE(result.header, header);
        // A mismatch leaves the test here, which keeps at(i) below within range.
        QCOMPARE(result.papers.size(), papers.size());
        for (qsizetype i = 0; i < papers.size(); ++i) {
            const EvidencePaper& got = result.papers.at(i);
            const EvidencePaper& want = papers.at(i);
            QCOMPARE(got.index, want.index);
            QCOMPARE(got.title, want.title);
            QCOMPARE(got.url, want.url);
            QCOMPARE(got.authors, want.authors);
            QCOMPARE(got.year, want.year);
            QCOMPARE(got.citationCount, want.citationCount);
            QCOMPARE(got.journal, want.journal);
            QCOMPARE(got.abstract, want.abstract);
        }
    }
};

QTEST_GUILESS_MAIN(TestEvidenceAnswerParser)
#include "TestEvidenceAnswerParser.moc"
