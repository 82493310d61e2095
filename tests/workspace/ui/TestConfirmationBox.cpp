// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/AccessibleTree.h"
#include "support/UnnamedControls.h"
#include "workspace/ui/ConfirmationBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace vantrel;

// Opens real question boxes over a shown parent window and checks how they answer the keyboard and
// the mouse. Both tests are data driven: QTest calls the function ending in _data first, then runs
// its namesake once per row, where QFETCH takes the values out again. That passage through QTest's
// columns is why Confirmation has to be a declared metatype. The boxes are held in a QPointer,
// which turns null once the box is destroyed, so the tests can wait for its end.
Q_DECLARE_METATYPE(vantrel::Confirmation)

class TestConfirmationBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AccessibleTree::install(); }

    void everyTabStopOfAQuestionIsNamed_data() {
        QTest::addColumn<Confirmation>("confirmation");
        QTest::newRow("delete") << Confirmation{QStringLiteral("Delete this saved dictation? It cannot be recovered."),
                                                QStringLiteral("Delete"), true};
        QTest::newRow("clear") << Confirmation{QStringLiteral("Clear this session?"), QStringLiteral("Clear"), true};
        QTest::newRow("discard") << Confirmation{
            QStringLiteral("Discard the recovered session? Its text will be lost."), QStringLiteral("Discard"), true};
        QTest::newRow("download") << Confirmation{QStringLiteral("Download it now?"), QStringLiteral("Download"),
                                                  false};
    }
    void everyTabStopOfAQuestionIsNamed() {
        QFETCH(Confirmation, confirmation);
        QWidget window;
        window.show();
        // The proceed callback stays empty because this test only walks the focus and then closes
        // the box without an answer.
        QPointer<QMessageBox> box = ConfirmationBox::open(confirmation, {}, &window);
        QVERIFY(QTest::qWaitForWindowActive(box));
        // Focus can arrive after the window turns active, so the walk along Tab waits until it is
        // inside the box.
        QTRY_VERIFY(box->isAncestorOf(QApplication::focusWidget()));
        // Tab goes round its two buttons, and what has the focus is a button each time.
        const test::FocusAlongTab walked = test::focusAlongTab(box);
        QCOMPARE(walked.stops, 2);
        QVERIFY2(walked.unnamed.isEmpty(), qPrintable(walked.unnamed.join(u',')));
        box->close();
    }

    // The last field of Confirmation decides the expected answer: with true, Enter must leave the
    // callback uncalled, and with false it must run it.
    void enterTakesTheSafeChoice_data() {
        QTest::addColumn<Confirmation>("confirmation");
        QTest::addColumn<bool>("enterProceeds");
        QTest::newRow("delete") << Confirmation{QStringLiteral("Delete this saved dictation?"),
                                                QStringLiteral("Delete"), true}
                                << false;
        QTest::newRow("clear") << Confirmation{QStringLiteral("Clear this session?"), QStringLiteral("Clear"), true}
                               << false;
        QTest::newRow("download") << Confirmation{QStringLiteral("Download it now?"), QStringLiteral("Download"), false}
                                  << true;
    }
    void enterTakesTheSafeChoice() {
        QFETCH(Confirmation, confirmation);
        QFETCH(bool, enterProceeds);
        QWidget window;
        window.show();
        // One count runs on over all three boxes below. For "delete" it reads 0 after Enter, 0
        // after Escape and 1 after the click; for "download" it reads 1, 1 and 2.
        int proceeded = 0;
        QPointer<QMessageBox> box = ConfirmationBox::open(
            confirmation, [&] { ++proceeded; }, &window);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QStringList labels;
        for (QAbstractButton* button : box->buttons())
            labels.append(button->text());
        QVERIFY2(labels.contains(confirmation.proceedLabel), qPrintable(labels.join(u',')));
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY(!box);
        QCOMPARE(proceeded, enterProceeds ? 1 : 0);

        box = ConfirmationBox::open(
            confirmation, [&] { ++proceeded; }, &window);
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(!box);
        QCOMPARE(proceeded, enterProceeds ? 1 : 0);

        box = ConfirmationBox::open(
            confirmation, [&] { ++proceeded; }, &window);
        // This box is answered through its proceed button directly, which must run the callback
        // whatever Enter does for the row.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == confirmation.proceedLabel)
                button->click();
        QTRY_VERIFY(!box);
        QCOMPARE(proceeded, enterProceeds ? 2 : 1);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestConfirmationBox)
#include "TestConfirmationBox.moc"
