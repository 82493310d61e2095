// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/MarkdownDetection.h"

#include <QTest>

using namespace vantrel;

// Checks the guess whether a text is Markdown. Some signs settle it alone, such as a heading, a
// table row, a bold span or a code fence, while list items need a second one beside them. The
// negative rows are near misses that ordinary dictation could contain.
class TestMarkdownDetection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void looksLikeMarkdown_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("plain dictation") << QStringLiteral("Patient seen today. Chest clear.\nReview in 2 weeks.")
                                         << false;
        QTest::newRow("one bullet scores 1") << QStringLiteral("- aspirin 100 mg") << false;
        QTest::newRow("two bullets score 2") << QStringLiteral("- aspirin\n- metformin") << true;
        QTest::newRow("heading") << QStringLiteral("# Assessment") << true;
        QTest::newRow("hash glued to a word") << QStringLiteral("#assessment") << false;
        QTest::newRow("seven hashes are no heading") << QStringLiteral("####### x") << false;
        QTest::newRow("table row") << QStringLiteral("| drug | dose |") << true;
        QTest::newRow("bold span") << QStringLiteral("Plan: **urgent** review.") << true;
        // The span has to close on the line it opened on.
        QTest::newRow("bold span across a line break is none") << QStringLiteral("**urgent\nreview**") << false;
        QTest::newRow("code fence") << QStringLiteral("see ``` here") << true;
        QTest::newRow("two numbered items with parentheses") << QStringLiteral("1) rest\n2) fluids") << true;
        QTest::newRow("number without space") << QStringLiteral("1)rest\n2)fluids") << false;
        QTest::newRow("indented items count after trimming") << QStringLiteral("  - rest\n\t* fluids") << true;
        // The plain line adds nothing, so the single item stays below the two that are needed.
        QTest::newRow("a list item and a plain line") << QStringLiteral("- rest\nthen fluids") << false;
    }
    void looksLikeMarkdown() {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        // The namespace is spelled out because the slot has the same name and would hide the
        // function; an unqualified call would find the slot, which takes no arguments.
        QCOMPARE(vantrel::looksLikeMarkdown(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestMarkdownDetection)
#include "TestMarkdownDetection.moc"
