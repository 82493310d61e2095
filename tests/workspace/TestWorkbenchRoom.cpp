// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/WorkbenchRoom.h"

#include <QTest>

using namespace vantrel;

Q_DECLARE_METATYPE(WorkbenchRoom::Sizes)

namespace {

/// A page 600 px tall with the notices 60 px from its top and the note's first line 200 px down without notices or
/// rows, lines of 20 px in the note (its four kept lines and the inset take 90 px: 370 px of room from the notices'
/// top), of 16 px in the notices and 14 px in the rows.
WorkbenchRoom::Sizes page(int view = 600, int noticesWhole = 0, int rowsWhole = 0, int scrolled = 0) {
    WorkbenchRoom::Sizes sizes;
    sizes.view = view;
    sizes.scrolled = scrolled;
    sizes.aboveNote = 200;
    sizes.noticesTop = 60;
    sizes.noteLine = 20;
    sizes.noticesWhole = noticesWhole;
    sizes.noticeLine = 16;
    sizes.rowsWhole = rowsWhole;
    sizes.rowLine = 14;
    return sizes;
}

} // namespace

/// The share of the workbench's height between the notices, the open diagnostics' rows and the note's kept lines,
/// and where the page is scrolled to.
class TestWorkbenchRoom : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theNoteGivesRoomFirst_data() {
        QTest::addColumn<WorkbenchRoom::Sizes>("sizes");
        QTest::addColumn<int>("notices");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("scrolled");
        QTest::newRow("nothing shown") << page() << 0 << 0 << 0;
        QTest::newRow("a notice shows whole") << page(600, 120) << 120 << 0 << 0;
        QTest::newRow("a notice taller than the room scrolls within it, the page down to its top")
            << page(600, 500) << 370 << 0 << 60;
        QTest::newRow("a short view: the page down to the notices, which take what it leaves")
            << page(300, 120) << 70 << 0 << 60;
        QTest::newRow("a shorter view: the notices keep two lines, the page scrolls to the note")
            << page(250, 120) << 32 << 0 << 72;
        QTest::newRow("a notice lower than its two lines keeps its height") << page(300, 20) << 20 << 0 << 10;
        WorkbenchRoom::Sizes button = page(250, 120);
        button.noticeActionsEnd = 50;
        QTest::newRow("a shorter view: the notices keep room for their buttons") << button << 50 << 0 << 90;
        WorkbenchRoom::Sizes opening = page(500, 120, 400);
        opening.rowsOpening = true;
        QTest::newRow("opening rows take their share, the page scrolls to the note") << opening << 120 << 125 << 35;
        QTest::newRow("a notice beside open rows takes their room") << page(440, 120, 400) << 120 << 90 << 60;
        QTest::newRow("the open rows keep two lines") << page(440, 200, 400) << 182 << 28 << 60;
        QTest::newRow("scrolled past the notices: the page stays") << page(600, 120, 0, 100) << 120 << 0 << 100;
        QTest::newRow("scrolled past the notices on a short view: they keep what it leaves below their top")
            << page(300, 120, 0, 100) << 70 << 0 << 100;
        WorkbenchRoom::Sizes came = page(600, 120, 0, 100);
        came.noticeCame = true;
        QTest::newRow("scrolled past the notices, one comes: the page goes back to them") << came << 120 << 0 << 60;
        WorkbenchRoom::Sizes cameShort = page(300, 120, 0, 100);
        cameShort.noticeCame = true;
        QTest::newRow("a notice comes on a short view scrolled past them: back to them, they take what it leaves")
            << cameShort << 70 << 0 << 60;
        QTest::newRow("scrolled down without notices: the page stays") << page(300, 0, 0, 100) << 0 << 0 << 100;
        QTest::newRow("scrolled down, open rows use the view") << page(300, 0, 400, 100) << 0 << 75 << 100;
        QTest::newRow("no room and nothing to give: the page scrolls") << page(200) << 0 << 0 << 90;
    }
    void theNoteGivesRoomFirst() {
        QFETCH(WorkbenchRoom::Sizes, sizes);
        QFETCH(int, notices);
        QFETCH(int, rows);
        QFETCH(int, scrolled);
        const WorkbenchRoom::Heights heights = WorkbenchRoom::share(sizes);
        QCOMPARE(heights.notices, notices);
        QCOMPARE(heights.rows, rows);
        QCOMPARE(heights.scrolled, scrolled);
    }
};

QTEST_GUILESS_MAIN(TestWorkbenchRoom)
#include "TestWorkbenchRoom.moc"
