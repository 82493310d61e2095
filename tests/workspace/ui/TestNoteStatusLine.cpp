// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/NoteStatusLine.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace vantrel;

// Takes one status line through its life inside a shown window: hidden until offered something,
// replaced by the next line, then expired or kept. The steps handed to it only count or record
// their runs, so each test can tell whether a click on the button still reached a step. The button
// is clicked again after its line has gone or been replaced, when nothing may run any more.
class TestNoteStatusLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theStepRunsOnceAndHides() {
        QWidget window;
        auto* line = new NoteStatusLine(&window);
        window.show();
        // Showing a window also shows children that were not explicitly hidden, so this holds only
        // if the line hides itself from the start.
        QVERIFY(!line->isVisible());
        int undone = 0;
        line->offer(QStringLiteral("Deleted \u201CLetter\u201D."), QStringLiteral("Undo"), [&undone] { ++undone; });
        QVERIFY(line->isVisible());
        QCOMPARE(line->textLabel()->text(), QStringLiteral("Deleted \u201CLetter\u201D."));
        QCOMPARE(line->stepButton()->text(), QStringLiteral("Undo"));
        line->stepButton()->click();
        QCOMPARE(undone, 1);
        QVERIFY(!line->isVisible());
        // click() works on a hidden button as long as it is enabled, so hiding the line would not
        // by itself keep the count at 1.
        line->stepButton()->click();
        QCOMPARE(undone, 1);
    }

    void aNewLineReplacesTheOldAndItsStep() {
        QWidget window;
        auto* line = new NoteStatusLine(&window);
        window.show();
        QStringList undone;
        line->offer(QStringLiteral("first"), QStringLiteral("Undo"),
                    [&undone] { undone.append(QStringLiteral("first")); });
        line->offer(QStringLiteral("second"), QStringLiteral("Undo"),
                    [&undone] { undone.append(QStringLiteral("second")); });
        line->stepButton()->click();
        QCOMPARE(undone, QStringList{QStringLiteral("second")});

        line->offer(QStringLiteral("third"), QStringLiteral("Undo"),
                    [&undone] { undone.append(QStringLiteral("third")); });
        line->say(QStringLiteral("Copied to the clipboard."));
        // isHidden() is true only when the button itself was hidden, whereas !isVisible() would
        // also pass if just its parent were.
        QVERIFY(line->stepButton()->isHidden());
        line->stepButton()->click();
        QCOMPARE(undone, QStringList{QStringLiteral("second")});
    }

    void briefLinesExpireAndFailuresStay() {
        QWidget window;
        auto* line = new NoteStatusLine(&window, 50);
        window.show();
        int undone = 0;
        line->offer(QStringLiteral("Deleted"), QStringLiteral("Undo"), [&undone] { ++undone; });
        QTRY_VERIFY(!line->isVisible());
        line->stepButton()->click();
        QCOMPARE(undone, 0);

        line->offer(
            QStringLiteral("Not sent"), QStringLiteral("Copy"), [] {}, NoteStatusLine::Lasts::untilReplaced);
        // Staying visible cannot be polled for, so this waits a fixed 100 ms against the 50 ms
        // given above.
        QTest::qWait(2 * 50); // twice a brief line's time
        QVERIFY(line->isVisible());
    }
};

QTEST_MAIN(TestNoteStatusLine)
#include "TestNoteStatusLine.moc"
