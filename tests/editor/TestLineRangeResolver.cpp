// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/LineRangeResolver.h"

#include <QTest>

using namespace vantrel;

// Checks how line numbers named by a user become one character range in a note, and how failures
// are worded. A helper lays the text out as if unwrapped, the resolver gets those lines with the
// numbers and the text, and its result is either a range or an error. The declarations here let
// both types travel through the test tables as QVariant values, and they have to stand outside any
// namespace.
Q_DECLARE_METATYPE(vantrel::LineEditResult)
Q_DECLARE_METATYPE(vantrel::LineEditError)

namespace {

/// The visual lines of an unwrapped text: one per paragraph, each with its line break.
QList<TextRange> paragraphLines(const QString& text) {
    // For "one\ntwo" this gives {0, 4} and {4, 3}: start and length, with the break counted in the
    // first line.
    QList<TextRange> lines;
    int start = 0;
    for (const QStringView paragraph : QStringView(text).split(u'\n')) {
        const int length = int(paragraph.size());
        // Only the last paragraph reaches the end of the text; any other stops at a line break.
        // After a final break the last line is empty: "one\n" ends with {4, 0}.
        const bool lastLine = start + length == text.size();
        lines.append({start, length + (lastLine ? 0 : 1)});
        start += length + 1;
    }
    return lines;
}

} // namespace

class TestLineRangeResolver : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resolve_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<LineEditResult>("expected");
        const QString five = QStringLiteral("one\ntwo\nthree\nfour\nfive");
        QTest::newRow("lines 2 and 4 include line 3 and the break after 4")
            << five << QList<int>{4, 2} << LineEditResult(TextRange{4, 15});
        QTest::newRow("the last line has no break to include")
            << five << QList<int>{5} << LineEditResult(TextRange{19, 4});
        QTest::newRow("first line") << five << QList<int>{1} << LineEditResult(TextRange{0, 4});
        QTest::newRow("beyond the last line")
            << five << QList<int>{1, 6} << LineEditResult(LineEditError::noSuchLine(6, 5));
        QTest::newRow("line 0") << five << QList<int>{0, 2} << LineEditResult(LineEditError::noSuchLine(0, 5));
        QTest::newRow("no line named") << five << QList<int>{} << LineEditResult(LineEditError::emptyLine());
        QTest::newRow("a line of spaces")
            << QStringLiteral("one\n   \nthree") << QList<int>{2} << LineEditResult(LineEditError::emptyLine());
        QTest::newRow("the empty line after a final break")
            << QStringLiteral("one\n") << QList<int>{2} << LineEditResult(LineEditError::emptyLine());
    }
    void resolve() {
        QFETCH(QString, text);
        QFETCH(QList<int>, lines);
        QFETCH(LineEditResult, expected);
        QCOMPARE(resolveLineRange(paragraphLines(text), lines, text), expected);
    }

    void messages_data() {
        QTest::addColumn<LineEditError>("error");
        QTest::addColumn<QString>("message");
        // The first argument is the line asked for, the second the number of lines there are.
        QTest::newRow("plural") << LineEditError::noSuchLine(12, 9)
                                << QStringLiteral("There is no line 12: the note has 9 lines at this window size.");
        QTest::newRow("singular") << LineEditError::noSuchLine(3, 1)
                                  << QStringLiteral("There is no line 3: the note has 1 line at this window size.");
        QTest::newRow("editor unavailable")
            << LineEditError::editorUnavailable()
            << QStringLiteral("Line numbers only exist in the editor. Turn off Rendered markdown (the \u201CAa\u201D "
                              "button above the note) and try again.");
        QTest::newRow("empty line") << LineEditError::emptyLine()
                                    << QStringLiteral("That line is empty, so there is nothing to change.");
        QTest::newRow("note changed") << LineEditError::noteChanged()
                                      << QStringLiteral(
                                             "The note changed while the edit was running, so nothing was replaced.");
    }
    void messages() {
        QFETCH(LineEditError, error);
        QFETCH(QString, message);
        QCOMPARE(error.message(), message);
    }
};

QTEST_GUILESS_MAIN(TestLineRangeResolver)
#include "TestLineRangeResolver.moc"
