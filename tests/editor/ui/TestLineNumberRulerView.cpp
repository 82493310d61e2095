// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/VisualLines.h"
#include "editor/ui/LineNumberRulerView.h"
#include "editor/ui/NativeTextEditor.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

using namespace vantrel;

namespace {

// Checks the line numbers shown beside a NativeTextEditor and the width of the ruler that holds
// them. The numbers count visual lines, so wrapping, fonts, insets and window size change them as
// much as edits do. The central test applies a list of steps to a long note, reads numbers and
// text positions off the view, and compares them with a separate count made by visualLineRanges.
// That count must come last, because it lays out the whole document and would hide a wrong number.
QList<int> numbers(const NativeTextEditor& editor) {
    QList<int> shown;
    for (const NativeTextEditor::NumberedLine& line : editor.visibleLineNumbers())
        shown.append(line.number);
    return shown;
}

QString lines(int count) {
    QStringList all;
    for (int i = 1; i <= count; ++i)
        all.append(QStringLiteral("line %1").arg(i));
    return all.join(u'\n');
}

/// An editor on screen with a fixed-pitch font, its ruler shown.
struct Fixture {
    NativeTextEditor editor;
    Fixture() {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(12);
        editor.setNoteFont(font);
        editor.setShowsLineNumbers(true);
        editor.resize(400, 300);
        editor.show();
    }
    LineNumberRulerView& ruler() { return *editor.lineNumberRuler(); }
    // Expected ruler width for a sample of digits: the advance in the ruler's own number font,
    // rounded up, plus 12. Call it after the last font change, since the number font follows the
    // editor's.
    int widthFor(const QString& sample) {
        return int(std::ceil(QFontMetricsF(ruler().numberFont()).horizontalAdvance(sample))) + 12;
    }
};

/// 150 paragraphs: short lines, and every fifth one long enough to wrap over several lines at the fixture's width.
QString wrappingNote() {
    QStringList paragraphs;
    for (int i = 1; i <= 150; ++i)
        paragraphs.append(i % 5 == 0 ? QStringLiteral("paragraph %1 ").arg(i).repeated(12)
                                     : QStringLiteral("line %1").arg(i));
    return paragraphs.join(u'\n');
}

/// One thing done to the note or the editor between two readings of the ruler.
enum class Step {
    typeOverTheWrap,
    typeLineBreaks,
    paste,
    deleteAcrossBlocks,
    undo,
    redo,
    narrower,
    wider,
    largerFont,
    widerLetters,
    widerInsets,
    hostText,
    hideNumbers,
    showNumbers,
};

// Both ends are document positions. The anchor goes to the first and the caret to the second, so
// equal values give a plain caret.
void select(NativeTextEditor& editor, int from, int to) {
    QTextCursor cursor(editor.document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
}

void placeCaret(NativeTextEditor& editor, int location) { select(editor, location, location); }

int middleOfBlock(const NativeTextEditor& editor, int number) {
    const QTextBlock block = editor.document()->findBlockByNumber(number);
    return block.position() + block.length() / 2;
}

void apply(Fixture& f, Step step) {
    NativeTextEditor& editor = f.editor;
    switch (step) {
    case Step::typeOverTheWrap: {
        const QTextBlock shortLine = editor.document()->findBlockByNumber(1);
        placeCaret(editor, shortLine.position() + shortLine.length() - 1);
        QTest::keyClicks(&editor, QStringLiteral(" and then words typed on past the edge of the editor"));
        return;
    }
    case Step::typeLineBreaks:
        // Block 4 is a wrapped paragraph. The two breaks cut it into three blocks, with "split" as
        // the middle one.
        placeCaret(editor, middleOfBlock(editor, 4));
        QTest::keyClick(&editor, Qt::Key_Return);
        QTest::keyClicks(&editor, QStringLiteral("split"));
        QTest::keyClick(&editor, Qt::Key_Return);
        return;
    case Step::paste: {
        QStringList pasted;
        for (int i = 1; i <= 40; ++i)
            pasted.append(QStringLiteral("pasted %1 ").arg(i).repeated(8));
        placeCaret(editor, editor.document()->findBlockByNumber(3).position());
        // The closing break keeps the old block 3 whole, as it starts again after the pasted text.
        // The 40 inserted paragraphs push the numbers below them down by more than 40, since the
        // long ones wrap.
        editor.insertPlainText(pasted.join(u'\n') + u'\n');
        return;
    }
    case Step::deleteAcrossBlocks:
        select(editor, middleOfBlock(editor, 8), middleOfBlock(editor, 60));
        QTest::keyClick(&editor, Qt::Key_Delete);
        return;
    case Step::undo:
        editor.undo();
        return;
    case Step::redo:
        editor.redo();
        return;
    case Step::narrower:
        editor.resize(260, 300);
        return;
    case Step::wider:
        editor.resize(700, 300);
        return;
    case Step::largerFont: {
        // Starting from the editor's current font changes the size alone and keeps the fixed-pitch
        // family.
        QFont font = editor.font();
        font.setPointSize(16);
        editor.setNoteFont(font);
        return;
    }
    case Step::widerLetters: { // the same size, so the ruler's numbers and width stay
        QFont font = editor.font();
        font.setLetterSpacing(QFont::PercentageSpacing, 150);
        editor.setNoteFont(font);
        return;
    }
    case Step::widerInsets:
        editor.setInsets({40, 8});
        return;
    case Step::hostText:
        // Replaces the whole note, with one long wrapped paragraph in front, so the blocks of
        // wrappingNote move down by one and their numbers by more.
        editor.setText(QStringLiteral("from the host ").repeated(20) + u'\n' + wrappingNote());
        return;
    case Step::hideNumbers:
        editor.setShowsLineNumbers(false);
        return;
    case Step::showNumbers:
        editor.setShowsLineNumbers(true);
        return;
    }
}

/// The numbers the ruler shows at one scroll position, with the text position at the left end of each line.
struct Reading {
    QList<int> numbers;
    QList<int> positions;
};

Reading read(const NativeTextEditor& editor) {
    Reading reading;
    for (const NativeTextEditor::NumberedLine& line : editor.visibleLineNumbers()) {
        reading.numbers.append(line.number);
        // At x 0 and half the line's height the nearest position is the start of that row, which
        // ties the number to a place in the text without asking the ruler's own count.
        reading.positions.append(editor.cursorForPosition(QPoint(0, int(line.top + line.height / 2))).position());
    }
    return reading;
}

/// The number of the visual line that holds each position.
QList<int> numbersOf(const QList<TextRange>& lines, const QList<int>& positions) {
    QList<int> numbers;
    for (const int position : positions) {
        const auto after = std::upper_bound(lines.cbegin(), lines.cend(), position,
                                            [](int p, const TextRange& line) { return p < line.location; });
        numbers.append(int(after - lines.cbegin()));
    }
    return numbers;
}

} // namespace

// Lets lists of steps be used as test data. The macro specialises a Qt template and so has to
// stand at global scope, after the unnamed namespace has closed.
Q_DECLARE_METATYPE(QList<Step>)

class TestLineNumberRulerView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyTextShowsOneAndTheTwoDigitWidth() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
        QCOMPARE(numbers(f.editor), QList<int>{1});
        QCOMPARE(f.ruler().thickness(), f.widthFor(QStringLiteral("88")));
        QCOMPARE(f.ruler().width(), f.ruler().thickness());
    }

    void finalLineBreakIsNumbered() {
        Fixture f;
        f.editor.setText(QStringLiteral("a\nb\n"));
        QCOMPARE(numbers(f.editor), (QList<int>{1, 2, 3}));
        f.editor.setText(QStringLiteral("a\nb"));
        QCOMPARE(numbers(f.editor), (QList<int>{1, 2}));
    }

    void wrappedParagraphTakesThreeNumbersUntilWidened() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
        const QFontMetricsF metrics(f.editor.font());
        const QString word(10, u'w');
        f.editor.setText(QStringList{word, word, word}.join(u' '));
        // Room for one word and its space per line: text area = viewport minus the two side insets.
        const int textWidth = int(std::ceil(metrics.horizontalAdvance(word + u' '))) + 2;
        f.editor.resize(f.ruler().thickness() + textWidth + 2 * 4 + f.editor.verticalScrollBar()->sizeHint().width(),
                        300);
        // The new layout may not be ready when resize returns, so the comparison is repeated until
        // it holds or times out.
        QTRY_COMPARE(numbers(f.editor), (QList<int>{1, 2, 3}));
        f.editor.resize(800, 300);
        QTRY_COMPARE(numbers(f.editor), QList<int>{1});
    }

    void hundredLinesWidenTheRulerAndNinetyNineNarrowIt() {
        Fixture f;
        QSignalSpy changes(&f.ruler(), &LineNumberRulerView::thicknessChanged);
        f.editor.setText(lines(99));
        const int twoDigits = f.ruler().thickness();
        QCOMPARE(twoDigits, f.widthFor(QStringLiteral("88")));
        f.editor.moveCursor(QTextCursor::End);
        // The inserted text begins with a break, so it makes a hundredth line instead of extending
        // the last one.
        f.editor.textCursor().insertText(QStringLiteral("\nline 100"));
        QCOMPARE(f.ruler().thickness(), f.widthFor(QStringLiteral("888")));
        QVERIFY(f.ruler().thickness() > twoDigits);
        QCOMPARE(f.editor.viewport()->x(), f.ruler().thickness()); // the text moved over with it
        f.editor.undo();
        QCOMPARE(f.ruler().thickness(), twoDigits);
        // One change to three digits and one back. Setting the 99 lines emitted nothing, because
        // two digits was already the width.
        QCOMPARE(changes.count(), 2);
    }

    void scrolledRulerShowsAbsoluteNumbers() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
        f.editor.setText(lines(500));
        f.editor.verticalScrollBar()->setValue(250); // the plain editor scrolls by lines
        const QList<int> shown = numbers(f.editor);
        QVERIFY(shown.size() > 3);
        QCOMPARE(shown.first(), 251);
        for (int i = 1; i < shown.size(); ++i)
            QCOMPARE(shown[i], shown[i - 1] + 1);
    }

    void numbersAndWidthMatchAFullRecountAfterEdits_data() {
        QTest::addColumn<QList<Step>>("steps");
        QTest::newRow("typing runs a line over the wrap") << QList<Step>{Step::typeOverTheWrap};
        QTest::newRow("line breaks typed into a wrapped paragraph") << QList<Step>{Step::typeLineBreaks};
        QTest::newRow("paste of many wrapped lines") << QList<Step>{Step::paste};
        QTest::newRow("paste, then undo") << QList<Step>{Step::paste, Step::undo};
        QTest::newRow("paste, undo, redo") << QList<Step>{Step::paste, Step::undo, Step::redo};
        QTest::newRow("delete across blocks") << QList<Step>{Step::deleteAcrossBlocks};
        QTest::newRow("delete across blocks, then undo") << QList<Step>{Step::deleteAcrossBlocks, Step::undo};
        QTest::newRow("narrower editor rewraps, then paste") << QList<Step>{Step::narrower, Step::paste};
        QTest::newRow("wider editor, then delete across blocks") << QList<Step>{Step::wider, Step::deleteAcrossBlocks};
        QTest::newRow("larger font") << QList<Step>{Step::largerFont};
        QTest::newRow("larger font, then typing") << QList<Step>{Step::largerFont, Step::typeOverTheWrap};
        QTest::newRow("wider letters, then typing") << QList<Step>{Step::widerLetters, Step::typeOverTheWrap};
        QTest::newRow("wider insets") << QList<Step>{Step::widerInsets};
        QTest::newRow("note from the host, then typing") << QList<Step>{Step::hostText, Step::typeLineBreaks};
        // Edits and rewrapping made while the ruler is hidden must be accounted for once it is
        // shown again.
        QTest::newRow("pasted and rewrapped while hidden, then shown")
            << QList<Step>{Step::hideNumbers, Step::paste, Step::narrower, Step::showNumbers};
    }
    void numbersAndWidthMatchAFullRecountAfterEdits() {
        QFETCH(QList<Step>, steps);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
        f.editor.setText(wrappingNote());
        for (const Step step : steps)
            apply(f, step);

        // Everything is read before the recount below, which lays out every block and so would mend wrong counts.
        QScrollBar& scroll = *f.editor.verticalScrollBar();
        // The view is read first without scrolling, because moving it could itself refresh the
        // numbers. The middle and the end follow, where an error made higher up would have added
        // up.
        QList<Reading> readings{read(f.editor)}; // where the edits left the view
        scroll.setValue(scroll.maximum() / 2);
        readings.append(read(f.editor));
        scroll.setValue(scroll.maximum());
        readings.append(read(f.editor));
        const int thickness = f.ruler().thickness();

        const QList<TextRange> lines = visualLineRanges(*f.editor.document());
        // Builds a sample with as many eights as the line count has digits: 345 lines give "888".
        QCOMPARE(thickness, f.widthFor(QString(int(QString::number(lines.size()).size()), u'8')));
        for (const Reading& reading : std::as_const(readings)) {
            // Two empty lists would compare equal, so a minimum of lines is required first.
            QVERIFY(reading.numbers.size() > 3);
            QCOMPARE(reading.numbers, numbersOf(lines, reading.positions));
        }
    }

    void hiddenRulerLeavesTheNumbersCountedInFull() {
        Fixture f;
        f.editor.setShowsLineNumbers(false);
        QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
        f.editor.setText(wrappingNote());
        QScrollBar& scroll = *f.editor.verticalScrollBar();
        // The last screen depends on the count of everything above it, so a wrapped paragraph
        // counted as one line would show here.
        scroll.setValue(scroll.maximum());
        const Reading reading = read(f.editor);
        QVERIFY(reading.numbers.size() > 3);
        QCOMPARE(reading.numbers, numbersOf(visualLineRanges(*f.editor.document()), reading.positions));
    }

    void numberSizeFollowsTheEditorFont_data() {
        QTest::addColumn<qreal>("editorSize");
        QTest::addColumn<qreal>("numberSize");
        // 0.8 of 10 is 8, which is below the minimum, so 9 is used; 0.8 of 18 is 14.4 and stands.
        QTest::newRow("small fonts stop at 9") << 10.0 << 9.0;
        QTest::newRow("0.8 of larger fonts") << 18.0 << 14.4;
    }
    void numberSizeFollowsTheEditorFont() {
        QFETCH(qreal, editorSize);
        QFETCH(qreal, numberSize);
        // The editor is never shown, so the number font has to follow setNoteFont directly and not
        // wait for painting.
        NativeTextEditor editor;
        QFont font = editor.font();
        font.setPointSizeF(editorSize);
        editor.setNoteFont(font);
        QCOMPARE(editor.lineNumberRuler()->numberFont().pointSizeF(), numberSize);
    }
};

QTEST_MAIN(TestLineNumberRulerView)
#include "TestLineNumberRulerView.moc"
