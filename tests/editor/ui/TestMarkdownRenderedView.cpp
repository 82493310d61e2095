// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "editor/ui/MarkdownRenderedView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

using namespace vantrel;

namespace {

// Checks a read-only Markdown view from outside: what it renders, which keys and clicks it
// accepts, what its context menu captures and how its layout and fonts react to changes. Each test
// builds its own shown view with a heading, a list item and a plain paragraph, then sends real Qt
// events and reads back the document, the cursor or the signals. Mouse tests wait until the window
// is exposed before they turn text into click points.
struct Fixture {
    MarkdownRenderedView view;
    Fixture() {
        view.setMarkdown(QStringLiteral("# Plan\n- rest and fluids for two days\nReview in clinic"));
        view.resize(500, 300);
        view.show();
    }
    // Every tenth line is a heading and the rest are list items, so 14 lines hold two headings (0
    // and 10) and mix two line heights.
    static QString noteOfLines(int lines) {
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text.append(i % 10 == 0 ? QStringLiteral("## Part %1").arg(i) : QStringLiteral("- finding %1").arg(i));
        return text.join(u'\n');
    }
    /// A point inside the rendered text of the paragraph that contains `needle`.
    QPoint pointIn(const QString& needle) {
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            const qsizetype at = block.text().indexOf(needle);
            if (at < 0)
                continue;
            QTextCursor cursor(block);
            // `at` counts within the block, so the block's own position is added. The extra 2
            // moves off the edge of the word: for "fluids" the point lies between "fl" and "uids".
            cursor.setPosition(block.position() + int(at) + 2);
            return view.cursorRect(cursor).center();
        }
        // A null point makes QTest click the middle of the widget, so a misspelt needle clicks
        // elsewhere instead of failing here.
        return {};
    }
};

} // namespace

// The slots share only the temporary directory, which goes away with the test object.
class TestMarkdownRenderedView : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void rendersTheNoteReadOnly() {
        Fixture f;
        // The bullet and its two spaces are real characters of the document. The last line stays a
        // paragraph of its own, where standard Markdown would fold it into the list item above.
        QCOMPARE(f.view.toPlainText(), QStringLiteral("Plan\n\u2022  rest and fluids for two days\nReview in clinic"));
        QVERIFY(f.view.isReadOnly());
        QVERIFY(!(f.view.textInteractionFlags() & Qt::LinksAccessibleByMouse)); // links in model output never open
        f.view.setMarkdown(QStringLiteral("**Done**"));
        QCOMPARE(f.view.toPlainText(), QStringLiteral("Done"));
    }

    // Nothing can be typed here, so no caret promises it; the keyboard still selects.
    void showsNoCaretButSelectsByKeyboard() {
        Fixture f;
        QCOMPARE(f.view.cursorWidth(), 0);
        QVERIFY(f.view.textInteractionFlags() & Qt::TextSelectableByKeyboard);
        // The cursor starts at the beginning of the last block. Shift+End reaches only the end of
        // a visual line, so the paragraph must fit on one line at this width.
        f.view.setTextCursor(QTextCursor(f.view.document()->lastBlock()));
        QTest::keyClick(&f.view, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(f.view.textCursor().selectedText(), QStringLiteral("Review in clinic"));
    }

    // A key that would type is dropped, but the host hears of it once each time the view is shown.
    void typingIsRefusedAndToldOnce() {
        Fixture f;
        QSignalSpy refused(&f.view, &MarkdownRenderedView::typingRefused);
        const QString shown = f.view.toPlainText();
        // Together with Backspace and Return this makes five refused keys, which must add up to a
        // single signal.
        QTest::keyClicks(&f.view, QStringLiteral("ab "));
        QTest::keyClick(&f.view, Qt::Key_Backspace);
        QTest::keyClick(&f.view, Qt::Key_Return);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(f.view.toPlainText(), shown);
        // Shortcuts and movement are no typing.
        QTest::keyClick(&f.view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&f.view, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(&f.view, Qt::Key_Down);
        QCOMPARE(refused.count(), 1);
        // Only the sizes are compared, because selectedText() holds paragraph separators where
        // toPlainText() has line breaks. Measuring after Down also shows that this key leaves the
        // selection alone.
        QCOMPARE(f.view.textCursor().selectedText().size(), shown.size()); // Ctrl+A selected everything

        // Hiding and showing the view starts a new round, so the next refused key is reported
        // again.
        f.view.hide();
        f.view.show();
        QTest::keyClick(&f.view, Qt::Key_X);
        QCOMPARE(refused.count(), 2);
    }

    void doubleClickAsksToEditAndSelectsNothing() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QSignalSpy requests(&f.view, &MarkdownRenderedView::editRequested);
        const QPoint word = f.pointIn(QStringLiteral("fluids"));
        // In a plain QTextEdit a double click selects the word under it; here it must only raise
        // the request.
        QTest::mouseDClick(f.view.viewport(), Qt::LeftButton, {}, word);
        QCOMPARE(requests.count(), 1);
        QVERIFY(!f.view.textCursor().hasSelection());
    }

    void tripleClickSelectsTheParagraph() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QSignalSpy requests(&f.view, &MarkdownRenderedView::editRequested);
        const QPoint word = f.pointIn(QStringLiteral("fluids"));
        QTest::mouseDClick(f.view.viewport(), Qt::LeftButton, {}, word);
        // A third press at the same point, right after the double click, is what makes the triple
        // click. It must not ask to edit a second time, so the count below stays at 1.
        QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, word);
        QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, word);
        QCOMPARE(f.view.textCursor().selectedText(), QStringLiteral("\u2022  rest and fluids for two days"));
        QCOMPARE(requests.count(), 1);

        // A later single click is a plain click again.
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.pointIn(QStringLiteral("clinic")));
        QVERIFY(!f.view.textCursor().hasSelection());
    }

    void contextMenuCapturesTheSelection() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QString captured;
        f.view.setSmartEditCaptureHandler([&](const QString& selection) { captured = selection; });
        QTextCursor cursor = f.view.document()->find(QStringLiteral("rest and fluids"));
        f.view.setTextCursor(cursor);
        QContextMenuEvent event(QContextMenuEvent::Mouse, {20, 20}, f.view.viewport()->mapToGlobal(QPoint(20, 20)));
        // The handler has to return with the menu still open, since the test looks for the active
        // popup afterwards. A menu that ran its own event loop would block this call.
        QApplication::sendEvent(f.view.viewport(), &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Save as SmartEdit…"));
        QVERIFY(menu->actions().at(1)->isSeparator());
        menu->actions().first()->trigger();
        QCOMPARE(captured, QStringLiteral("rest and fluids"));
        menu->close();

        // Across paragraphs the capture holds the note's line break, not the paragraph separator.
        cursor = f.view.document()->find(QStringLiteral("two days"));
        // find() leaves the anchor at the start of "two days". Moving only the position to the end
        // of "Review" stretches the selection over the paragraph break.
        cursor.setPosition(f.view.document()->find(QStringLiteral("Review")).selectionEnd(), QTextCursor::KeepAnchor);
        f.view.setTextCursor(cursor);
        QApplication::sendEvent(f.view.viewport(), &event);
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        menu->actions().first()->trigger();
        QCOMPARE(captured, QStringLiteral("two days\nReview"));
        menu->close();
    }

    void theScrollBarComesAndGoesWithTheNote_data() {
        QTest::addColumn<int>("shownLines");
        QTest::addColumn<int>("nextLines");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("long after short") << 3 << 200 << true;
        QTest::newRow("long after long") << 150 << 200 << true;
        QTest::newRow("short after long") << 200 << 3 << false;
        // A slight overflow is the delicate case: the text has to be taller than the view, yet
        // only by a little.
        QTest::newRow("a few lines more than fit") << 3 << 14 << true;
    }

    // However the view decides on its scroll bar, the note ends laid out across the width that is left beside it.
    void theScrollBarComesAndGoesWithTheNote() {
        QFETCH(int, shownLines);
        QFETCH(int, nextLines);
        QFETCH(bool, scrolls);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        f.view.setMarkdown(Fixture::noteOfLines(shownLines));
        // Lets the first note settle, so the second one starts from the scroll bar state the first
        // left behind.
        QApplication::processEvents();
        f.view.setMarkdown(Fixture::noteOfLines(nextLines));
        QScrollBar* bar = f.view.verticalScrollBar();
        QTRY_COMPARE(bar->isVisible(), scrolls);
        QTRY_COMPARE(bar->maximum() > 0, scrolls);
        QCOMPARE(f.view.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        // If the text were still laid out for the width without the bar, line ends would lie
        // beneath it; laid out too narrow, it would leave a gap.
        QCOMPARE(f.view.document()->pageSize().width(), qreal(f.view.viewport()->width()));
        const QSizeF laidOut = f.view.document()->documentLayout()->documentSize();
        QCOMPARE(laidOut.height() > f.view.viewport()->height(), scrolls);
    }

    void fontFollowsTheSettings() {
        Settings settings(m_dir.filePath(QStringLiteral("font.conf")));
        Fixture f;
        f.view.followSettings(settings);
        // The value changes after followSettings(), so the view has to react to the change and not
        // just read the setting once.
        settings.setValue(SettingsKeys::dictationFontSize, 20.0);
        const QTextBlock body = f.view.document()->lastBlock();
        QCOMPARE(body.begin().fragment().charFormat().font().pointSizeF(), 20.0);
        // The top heading scales with the body: 1.6 × 20 gives 32 points.
        QCOMPARE(f.view.document()->firstBlock().begin().fragment().charFormat().font().pointSizeF(), 1.6 * 20);
    }
};

// The widgets need the QApplication that this macro creates. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMarkdownRenderedView)
#include "TestMarkdownRenderedView.moc"
