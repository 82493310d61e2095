// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ContextCartNotice.h"

#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace vantrel;

using Kind = SessionStore::FileSnippetAddResult::Kind;

// Checks the sentence shown after a file is put into the context cart. Each row gives an outcome
// with its character and page counts, and the sentence expected for it. One test method builds the
// result from the row, asks for the notice for "letter.pdf" with a 16,000-character limit and
// compares the two; a row may also expect no notice at all.
class TestContextCartNotice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected sentences group thousands with commas ("1,200"), so the locale is fixed rather
    // than taken from the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia)); }

    void noticeForEachOutcome_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("kept");
        QTest::addColumn<qint64>("dropped");
        QTest::addColumn<qint64>("removed");
        QTest::addColumn<qint64>("pages");
        QTest::addColumn<qint64>("withText");
        QTest::addColumn<qint64>("ocred");
        QTest::addColumn<QString>("expected"); // null: no notice

        // Every page had its own text and nothing was removed or dropped, so there is nothing to
        // tell.
        QTest::newRow("added plainly") << int(Kind::added) << 0LL << 0LL << 0LL << 3LL << 3LL << 0LL << QString();
        QTest::newRow("added with two OCR'd pages")
            << int(Kind::added) << 0LL << 0LL << 0LL << 3LL << 1LL << 2LL << u"Added letter.pdf (OCR'd 2 scanned pages)."_s;
        // One page takes the singular "page"; the row above covers the plural.
        QTest::newRow("added with one OCR'd page")
            << int(Kind::added) << 0LL << 0LL << 0LL << 1LL << 0LL << 1LL << u"Added letter.pdf (OCR'd 1 scanned page)."_s;
        QTest::newRow("added after clean-up")
            << int(Kind::added) << 0LL << 0LL << 1200LL << 2LL << 2LL << 0LL
            << u"Added letter.pdf, removed 1,200 characters of page headers and paperwork."_s;
        QTest::newRow("clipped")
            << int(Kind::clipped) << 15000LL << 2345LL << 0LL << 9LL << 9LL << 0LL
            << u"Added letter.pdf, truncated to fit the 16,000-character cart: kept 15,000 chars, dropped 2,345."_s;
        QTest::newRow("at the character limit")
            << int(Kind::atCharacterLimit) << 0LL << 0LL << 0LL << 1LL << 1LL << 0LL
            << u"Cart is already at the 16,000-character limit \u2014 no room for letter.pdf."_s;
        // This refusal is about the number of items, the one above about characters. The 5 is not
        // passed in by the test, unlike the 16,000.
        QTest::newRow("cart full") << int(Kind::cartFull) << 0LL << 0LL << 0LL << 1LL << 1LL << 0LL
                                   << u"Cart is full (5 items max). Remove one to add letter.pdf."_s;
        // The OCR count picks the sentence: 4 pages were read by OCR without result here, while
        // the next row has none and gets the plain wording.
        QTest::newRow("no text even after OCR")
            << int(Kind::nothingToAdd) << 0LL << 0LL << 0LL << 4LL << 0LL << 4LL
            << u"No text found in letter.pdf even after OCR \u2014 the scan may be too low-quality to read."_s;
        QTest::newRow("no pages at all") << int(Kind::nothingToAdd) << 0LL << 0LL << 0LL << 0LL << 0LL << 0LL
                                         << u"No selectable text found in letter.pdf."_s;
    }

    void noticeForEachOutcome() {
        QFETCH(int, kind);
        QFETCH(qint64, kept);
        QFETCH(qint64, dropped);
        QFETCH(qint64, removed);
        QFETCH(qint64, pages);
        QFETCH(qint64, withText);
        QFETCH(qint64, ocred);
        QFETCH(QString, expected);
        // The three counts share one type, so their order here is all that keeps kept, dropped and
        // removed apart.
        const SessionStore::FileSnippetAddResult result{Kind(kind), kept, dropped, removed};
        const std::optional<QString> notice =
            ContextCartNotice::forFile(result, {pages, withText, ocred}, u"letter.pdf"_s, 16000);
        // Tests for null, not for empty: an expected empty string would still demand a notice.
        QCOMPARE(notice, expected.isNull() ? std::nullopt : std::optional(expected));
    }
};

QTEST_GUILESS_MAIN(TestContextCartNotice)
#include "TestContextCartNotice.moc"
