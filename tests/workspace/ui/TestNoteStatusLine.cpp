// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/UndoStatusLine.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace vantrel;

class TestUndoStatusLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void undoRunsOnceAndHides() {
        QWidget window;
        auto* line = new UndoStatusLine(&window);
        window.show();
        QVERIFY(!line->isVisible());
        int undone = 0;
        line->offer(QStringLiteral("Deleted \u201CLetter\u201D."), [&undone] { ++undone; });
        QVERIFY(line->isVisible());
        QCOMPARE(line->textLabel()->text(), QStringLiteral("Deleted \u201CLetter\u201D."));
        line->undoButton()->click();
        QCOMPARE(undone, 1);
        QVERIFY(!line->isVisible());
        line->undoButton()->click();
        QCOMPARE(undone, 1);
    }

    void aNewOfferReplacesTheOld() {
        QWidget window;
        auto* line = new UndoStatusLine(&window);
        window.show();
        QStringList undone;
        line->offer(QStringLiteral("first"), [&undone] { undone.append(QStringLiteral("first")); });
        line->offer(QStringLiteral("second"), [&undone] { undone.append(QStringLiteral("second")); });
        line->undoButton()->click();
        QCOMPARE(undone, QStringList{QStringLiteral("second")});
    }

    void theOfferExpires() {
        QWidget window;
        auto* line = new UndoStatusLine(&window, 50);
        window.show();
        int undone = 0;
        line->offer(QStringLiteral("Deleted"), [&undone] { ++undone; });
        QTRY_VERIFY(!line->isVisible());
        line->undoButton()->click();
        QCOMPARE(undone, 0);
    }
};

QTEST_MAIN(TestUndoStatusLine)
#include "TestUndoStatusLine.moc"
