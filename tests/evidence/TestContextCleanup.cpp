// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ContextCleanup.h"
#include "support/TestEnvironment.h"

#include <QTest>

using namespace vantrel;

using Removed = QMap<QString, qint64>;

// Checks what ContextCleanup::clean() keeps, cuts and counts in clinical text. clean_data() lists
// inputs with the exact text expected back and a map from removal reason to count; Qt Test runs
// clean() once per row, which fetches the columns by name. Several rows form pairs that differ in
// one detail, such as a dose, to show where a rule stops. Two further tests call the cleaner
// directly for its drug-term argument and its character counts. No state is shared, so the order
// of tests does not matter.
class TestContextCleanup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clean_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<Removed>("removed");
        const QString longLine = QStringLiteral("The patient was reviewed in the outpatient clinic on Tuesday morning");
        QTest::newRow("empty") << ""
                               << "" << Removed{};
        QTest::newRow("page number alone") << "Seen today\nPage 4 of 12\nStable"
                                           << "Seen today\nStable" << Removed{{"page_furniture", 1}};
        // Only the tail with its bar is cut and the line survives, so nothing is counted as
        // removed.
        QTest::newRow("inline page marker") << "Report | Page 4 of 12"
                                            << "Report" << Removed{};
        QTest::newRow("separator of five dashes") << "A\n-----\nB"
                                                  << "A\nB" << Removed{{"page_furniture", 1}};
        QTest::newRow("three dashes stay") << "A\n---\nB"
                                           << "A\n---\nB" << Removed{};
        QTest::newRow("confidentiality notice") << "Plan\nThis is confidential and intended for the addressee only"
                                                << "Plan" << Removed{{"boilerplate", 1}};
        // The 40 mg outweighs the notice wording: losing a dose would be worse than keeping
        // boilerplate.
        QTest::newRow("notice with a dose stays")
            << "Confidential: intended for the addressee, atorvastatin 40 mg"
            << "Confidential: intended for the addressee, atorvastatin 40 mg" << Removed{};
        QTest::newRow("chart row with a dose stays") << "12/03 0800 G paracetamol 1 g"
                                                     << "12/03 0800 G paracetamol 1 g" << Removed{};
        QTest::newRow("chart row without a dose") << "Meds\n12/03 0800 G paracetamol"
                                                  << "Meds" << Removed{{"admin_grid", 1}};
        // A rate such as 5 mg/kg does not protect the line, although "5 mg" on its own looks like
        // a dose.
        QTest::newRow("dose per kilogram is no dose") << "Key: G=given 5 mg/kg"
                                                      << "" << Removed{{"boilerplate", 1}};
        QTest::newRow("short repeats stay") << "Stable\nStable"
                                            << "Stable\nStable" << Removed{};
        // The third line is upper case with doubled spaces, yet matches the first. The first copy
        // stays as written.
        QTest::newRow("long repeat differing in case and spacing")
            << longLine + "\nx\n" + longLine.toUpper().replace(" ", "  ") << longLine + "\nx"
            << Removed{{"exact_duplicate", 1}};
        QTest::newRow("protected repeat stays")
            << "Metformin 500 mg twice daily with meals for type two diabetes care\n"
               "Metformin 500 mg twice daily with meals for type two diabetes care"
            << "Metformin 500 mg twice daily with meals for type two diabetes care\n"
               "Metformin 500 mg twice daily with meals for type two diabetes care"
            << Removed{};
        // Three empty lines between A and B become one and those at the edges go, none of them
        // counted.
        QTest::newRow("blank runs and edges") << "\n\nA\n\n\n\nB\n\n"
                                              << "A\n\nB" << Removed{};
        // Six spaces after text shrink to three, while the six leading ones stay because
        // indentation carries layout.
        QTest::newRow("space runs after text shrink") << "Ward:      4B\n      indented"
                                                      << "Ward:   4B\n      indented" << Removed{};
        QTest::newRow("windows line endings") << "Seen today\r\nPage 4 of 12\r\nStable"
                                              << "Seen today\nStable" << Removed{{"page_furniture", 1}};
        // The form feed separates pages. Once "Page 1 of 2" and "Page 2 of 2" are cut, both
        // headers read the same, so the second is dropped.
        QTest::newRow("running header on the second page")
            << "Harbour Clinic letterhead Page 1 of 2\nFirst page text\fHarbour Clinic letterhead Page 2 of 2\nSecond"
            << "Harbour Clinic letterhead\nFirst page text\nSecond" << Removed{{"running_header", 1}};
        // The two edge lines differ only in their number; a header match that ignored digits would
        // lose the 135.
        QTest::newRow("lab values on later pages stay")
            << "Sodium 140 mmol/L\nFirst page text\fSodium 135 mmol/L\nSecond"
            << "Sodium 140 mmol/L\nFirst page text\nSodium 135 mmol/L\nSecond" << Removed{};
        QTest::newRow("bare fraction on an edge line") << "Seen today\n3/9"
                                                       << "Seen today" << Removed{{"page_furniture", 1}};
        // The reading is the seventh of twelve lines, well away from both page edges, where "3/9"
        // above counts as a page number.
        const QString reading = QStringLiteral("a\nb\nc\nd\ne\nf\n120/80\nh\ni\nj\nk\nl");
        QTest::newRow("bare fraction inside a page is a reading") << reading << reading << Removed{};
        QTest::newRow("one page keeps its header")
            << "Harbour Clinic letterhead\nText\nHarbour Clinic letterhead"
            << "Harbour Clinic letterhead\nText\nHarbour Clinic letterhead" << Removed{};
    }

    void clean() {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(Removed, removed);
        const ContextCleanup::Result result = ContextCleanup::clean(input);
        QCOMPARE(result.text, output);
        // The whole map is compared, so an unexpected reason fails the row as much as a wrong
        // count.
        QCOMPARE(result.removed, removed);
        QCOMPARE(result.cleanedCharacters, qint64(output.size())); // the rows are plain ASCII
    }

    // An explicitly empty term list leaves the notice unprotected and it is removed. The term
    // "warfarin" then saves it by matching the start of "warfarinol", so a term need not be a
    // whole word.
    void drugTermsProtectLines() {
        const QString notice = QStringLiteral("Confidential, intended for the addressee: warfarinol review");
        QCOMPARE(ContextCleanup::clean(notice, {}).text, QString());
        QCOMPARE(ContextCleanup::clean(notice, {QStringLiteral("warfarin")}).text, notice);
        // The shipped lexicon protects without being asked.
        QCOMPARE(ContextCleanup::clean(notice).text, notice);
    }

    // The emoji is one character here but two UTF-16 units in a QString: 7 for the first line, 1
    // for the line break and 5 dashes make 13, where size() would give 14.
    void lengthsCountCharactersAsSeen() {
        const ContextCleanup::Result result = ContextCleanup::clean(QStringLiteral("Feels 😀\n-----"));
        QCOMPARE(result.originalCharacters, qint64(13));
        QCOMPARE(result.cleanedCharacters, qint64(7));
    }
};

QTEST_GUILESS_MAIN(TestContextCleanup)
#include "TestContextCleanup.moc"
