// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/EvidencePaper.h"
#include "support/TestEnvironment.h"

#include <QTest>

using namespace vantrel;

// Checks how a paper is written as a one-line citation and which of its addresses count as a web
// page to open. Both tests fill a paper's fields from a table row and compare one computed result,
// with no state carried between rows.
class TestEvidencePaper : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void citation_data() {
        QTest::addColumn<QString>("authors");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("journal");
        // The column is a plain integer, so -1 stands for a paper without a year.
        QTest::addColumn<qint64>("year");
        QTest::addColumn<QString>("citation");
        QTest::newRow("with year, one full stop dropped")
            << "Author A, Author B"
            << "Statins in older adults."
            << "Journal X" << qint64(2021)
            << "Author A, Author B. Statins in older adults. Journal X. 2021. https://e.org/p";
        QTest::newRow("without year") << "A"
                                      << "T"
                                      << "J" << qint64(-1) << "A. T. J. https://e.org/p";
        // Each part is followed by ". " even when empty, and a title loses just one closing full
        // stop. "T.." becomes "T.", then ". " follows, giving "T.. "; the empty journal adds
        // another ". " before the address.
        QTest::newRow("empty parts keep separators") << ""
                                                     << "T.."
                                                     << "" << qint64(-1) << ". T.. . https://e.org/p";
    }

    void citation() {
        QFETCH(QString, authors);
        QFETCH(QString, title);
        QFETCH(QString, journal);
        QFETCH(qint64, year);
        QFETCH(QString, citation);
        EvidencePaper paper;
        paper.authors = authors;
        paper.title = title;
        paper.journal = journal;
        paper.url = QStringLiteral("https://e.org/p");
        if (year >= 0)
            paper.year = year;
        QCOMPARE(paper.citation(), citation);
    }

    // An address needs an http or https scheme, in any case, and a host. Anything else gives no
    // value.
    void pageUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://consensus.example/papers/1" << true;
        QTest::newRow("http, capital scheme") << "HTTP://consensus.example/p" << true;
        // The third slash begins the path, so the host is empty although the scheme is right.
        QTest::newRow("no host") << "https:///p" << false;
        QTest::newRow("relative") << "/papers/1" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "vantrel://oauth/consensus" << false;
        QTest::newRow("empty") << "" << false;
    }

    void pageUrl() {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        EvidencePaper paper;
        paper.url = url;
        QCOMPARE(paper.pageUrl().has_value(), opened);
    }
};

QTEST_GUILESS_MAIN(TestEvidencePaper)
#include "TestEvidencePaper.moc"
