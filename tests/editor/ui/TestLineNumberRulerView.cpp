// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/LineNumberRulerView.h"
#include "editor/ui/NativeTextEditor.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace vantrel;

namespace {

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
    int widthFor(const QString& sample) {
        return int(std::ceil(QFontMetricsF(ruler().numberFont()).horizontalAdvance(sample))) + 12;
    }
};

} // namespace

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
        f.editor.textCursor().insertText(QStringLiteral("\nline 100"));
        QCOMPARE(f.ruler().thickness(), f.widthFor(QStringLiteral("888")));
        QVERIFY(f.ruler().thickness() > twoDigits);
        QCOMPARE(f.editor.viewport()->x(), f.ruler().thickness()); // the text moved over with it
        f.editor.undo();
        QCOMPARE(f.ruler().thickness(), twoDigits);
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

    void numberSizeFollowsTheEditorFont_data() {
        QTest::addColumn<qreal>("editorSize");
        QTest::addColumn<qreal>("numberSize");
        QTest::newRow("small fonts stop at 9") << 10.0 << 9.0;
        QTest::newRow("0.8 of larger fonts") << 18.0 << 14.4;
    }
    void numberSizeFollowsTheEditorFont() {
        QFETCH(qreal, editorSize);
        QFETCH(qreal, numberSize);
        NativeTextEditor editor;
        QFont font = editor.font();
        font.setPointSizeF(editorSize);
        editor.setNoteFont(font);
        QCOMPARE(editor.lineNumberRuler()->numberFont().pointSizeF(), numberSize);
    }
};

QTEST_MAIN(TestLineNumberRulerView)
#include "TestLineNumberRulerView.moc"
