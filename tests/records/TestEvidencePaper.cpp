// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/EvidencePaper.h"

#include "support/TestEnvironment.h"

#include <QTest>

using namespace vantrel;

class TestEvidencePaper : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void citation_data() {
        QTest::addColumn<QString>("authors");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("journal");
        QTest::addColumn<qint64>("year");
        QTest::addColumn<QString>("citation");
        QTest::newRow("with year, one full stop dropped")
            << "Author A, Author B" << "Statins in older adults." << "Journal X" << qint64(2021)
            << "Author A, Author B. Statins in older adults. Journal X. 2021. https://e.org/p";
        QTest::newRow("without year") << "A" << "T" << "J" << qint64(-1) << "A. T. J. https://e.org/p";
        QTest::newRow("empty parts keep separators") << "" << "T.." << "" << qint64(-1) << ". T.. . https://e.org/p";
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
};

QTEST_GUILESS_MAIN(TestEvidencePaper)
#include "TestEvidencePaper.moc"
