// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/AccessibleTree.h"
#include "platform/ui/ChoiceButton.h"
#include "platform/ui/FittingScrollArea.h"
#include "platform/ui/LazyRowListView.h"
#include "platform/ui/Popover.h"
#include "platform/ui/QuestionName.h"
#include "platform/ui/RowCountModel.h"
#include "platform/ui/SegmentedControl.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace vantrel;

// Queries real widgets through QAccessible and compares the role, name, state and parent of the
// nodes found. The tree support is installed once, before the tests. Each test then builds its
// widgets, shows them where being on screen matters, and looks up nodes with the helpers: among
// the application's children for windows, and by name for controls inside them. Popups are looked
// up before opening, while open and after closing, since their place in the tree depends on it.
// The declaration here lets ChoiceButton::Reads be a test data column.
Q_DECLARE_METATYPE(ChoiceButton::Reads)

namespace {

/// The application's child for `object` in the accessibility tree, or none.
QAccessibleInterface* applicationChild(const QObject* object) {
    // Matches on the object behind the node, not on its name, so two windows with the same title
    // cannot be confused. Null children are passed over.
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    for (int index = 0; index < application->childCount(); ++index)
        if (QAccessibleInterface* child = application->child(index); child && child->object() == object)
            return child;
    return nullptr;
}

// Searches direct children only and returns the first match or null, so a hit also shows that the
// control sits immediately below `parent`.
QAccessibleInterface* childNamed(QAccessibleInterface* parent, const QString& name) {
    for (int index = 0; index < parent->childCount(); ++index)
        if (QAccessibleInterface* child = parent->child(index); child && child->text(QAccessible::Name) == name)
            return child;
    return nullptr;
}

/// The descendant of `parent` named `name` at any depth, as a screen reader walking the tree finds it, or none.
QAccessibleInterface* descendantNamed(QAccessibleInterface* parent, const QString& name) {
    for (int index = 0; index < parent->childCount(); ++index) {
        QAccessibleInterface* child = parent->child(index);
        if (!child)
            continue;
        // A child is tested before its own descendants, so with duplicate names the outer node on
        // a branch is found first.
        if (child->text(QAccessible::Name) == name)
            return child;
        if (QAccessibleInterface* found = descendantNamed(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

/**
 * The tree assistive technology reads, as the accessibility bridge hands it out: an open popover or context
 * menu is a window of the application, a list built of row widgets offers its rows with their text and their
 * buttons, one choice of several reads as a radio button or page tab, and a question box by its question.
 */
class TestAccessibleTree : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The tests below rely on this having run; QtTest calls it before any of them.
    void initTestCase() { AccessibleTree::install(); }

    void aViewThatScrollsItsRowsIsANamedRegionTheKeyboardReaches() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        for (int row = 0; row < 20; ++row)
            rows->addWidget(new QLabel(QStringLiteral("Figure %1").arg(row), content));
        auto* view = new FittingScrollArea(content, &window);
        view->setAccessibleName(QStringLiteral("Diagnostics figures"));
        // Twenty labels are far taller than 60 pixels, so the content must scroll. If it all
        // fitted, there would be no hidden rows for the keyboard to reach.
        view->setHeightLimit(60);
        layout->addWidget(view);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Retried while events are processed, because the focus policy may change only once layout
        // has settled. The mask accepts any policy that includes Tab.
        QTRY_VERIFY2(view->focusPolicy() & Qt::TabFocus, "rows beyond the limit scroll, so Tab reaches them");
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(view);
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Diagnostics figures"));
        QCOMPARE(node->role(), QAccessible::Section);
        QVERIFY(node->state().focusable);
    }

    void anOpenPopoverIsANamedWindowOfTheApplication() {
        QWidget window;
        auto* anchor = new QPushButton(QStringLiteral("Context"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Popover popover(240, &window);
        popover.setWindowTitle(QStringLiteral("Context cart"));
        auto* layout = new QVBoxLayout(popover.content());
        layout->addWidget(new QPushButton(QStringLiteral("Add snippet"), popover.content()));
        // Constructed but not shown, the popover must be absent; this makes the later hit a result
        // of opening it.
        QVERIFY(!applicationChild(&popover));

        popover.showBelow(anchor);
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        QAccessibleInterface* shown = applicationChild(&popover);
        QVERIFY2(shown, "the open popover is not in the tree");
        QCOMPARE(shown->role(), QAccessible::Window);
        QCOMPARE(shown->text(QAccessible::Name), QStringLiteral("Context cart"));
        // The link has to hold both ways: a client may climb from the popover to the application
        // or ask the application for the popover's index.
        QCOMPARE(shown->parent(), QAccessible::queryAccessibleInterface(qApp));
        QVERIFY(QAccessible::queryAccessibleInterface(qApp)->indexOfChild(shown) >= 0);
        // Its controls are inside it (in its scrolling content), as in any window.
        QVERIFY(descendantNamed(shown, QStringLiteral("Add snippet")));

        popover.close();
        // No events are processed between closing and this check, so the popover has to leave the
        // tree at once.
        QVERIFY(!applicationChild(&popover));
        QVERIFY(applicationChild(&window)); // the windows Qt lists stay
    }

    void aContextMenuIsAWindowOfTheApplicationAndAMenuBarsMenuIsNot() {
        QWidget window;
        auto* bar = new QMenuBar(&window);
        // Created by the menu bar and so tied to it, unlike `context` below, which belongs only to
        // the window. The test turns on this difference.
        QMenu* barMenu = bar->addMenu(QStringLiteral("Edit"));
        barMenu->addAction(QStringLiteral("Undo"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QMenu context(&window);
        context.addAction(QStringLiteral("Save as SmartEdit\u2026"));
        QVERIFY(!applicationChild(&context));

        // popup() returns at once, where exec() would block until the menu closed and leave
        // nothing open to inspect.
        context.popup(window.mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(&context));
        QAccessibleInterface* shown = applicationChild(&context);
        QVERIFY2(shown, "the open context menu is not in the tree");
        QCOMPARE(shown->role(), QAccessible::PopupMenu);
        QCOMPARE(shown->parent(), QAccessible::queryAccessibleInterface(qApp));
        QVERIFY(childNamed(shown, QStringLiteral("Save as SmartEdit\u2026")));
        context.close();
        QVERIFY(!applicationChild(&context));

        // The menu bar's own menu is in the tree under its bar, not twice.
        barMenu->popup(window.mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(barMenu));
        // The menu is open and visible here, just as the context menu was, so its absence comes
        // from its link to the bar.
        QVERIFY(!applicationChild(barMenu));
        barMenu->close();
    }

    void oneChoiceOfSeveralReadsInItsOnScreenRole_data() {
        QTest::addColumn<ChoiceButton::Reads>("reads");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::newRow("segment") << ChoiceButton::Reads::radioButton << QAccessible::RadioButton;
        QTest::newRow("page switch") << ChoiceButton::Reads::pageTab << QAccessible::PageTab;
    }

    void oneChoiceOfSeveralReadsInItsOnScreenRole() {
        QFETCH(ChoiceButton::Reads, reads);
        QFETCH(QAccessible::Role, role);
        QWidget row;
        // The ampersand marks a keyboard mnemonic and must not be read out; the name is compared
        // with plain "Workbench" below.
        auto* first = new ChoiceButton(QStringLiteral("&Workbench"), reads, &row);
        auto* second = new ChoiceButton(QStringLiteral("History"), reads, &row);
        // Auto-exclusive buttons with the same parent act as one group, so checking one unchecks
        // the other. Both need `row` as parent for this.
        first->setAutoExclusive(true);
        second->setAutoExclusive(true);
        second->setChecked(true);

        for (ChoiceButton* button : {first, second}) {
            QAccessibleInterface* choice = QAccessible::queryAccessibleInterface(button);
            QCOMPARE(choice->role(), role);
            // Chosen is "selected" for a page tab and "checked" for a radio button, never both.
            const bool chosen = button == second;
            const QAccessible::State state = choice->state();
            // The state fields are single bits, converted to bool for the comparison. For the
            // checked button, a page tab must give selected true and checked false, and a radio
            // button the reverse; the unchecked button gives false for both.
            QCOMPARE(bool(state.selected), role == QAccessible::PageTab && chosen);
            QCOMPARE(bool(state.checked), role == QAccessible::RadioButton && chosen);
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(first)->text(QAccessible::Name), QStringLiteral("Workbench"));
        // Pressed through the tree, it is chosen as a click chooses it.
        QAccessibleInterface* choice = QAccessible::queryAccessibleInterface(first);
        // The first button starts unchecked, so the press has to check it and, through the
        // exclusive group, uncheck the second.
        choice->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(first->isChecked());
        QVERIFY(!second->isChecked());
    }

    void segmentsAreRadioButtonsInAGroupNamedByTheirHiddenLabel() {
        SegmentedControl segments(QStringLiteral("Action"));
        segments.setSegments({QStringLiteral("Referral"), QStringLiteral("Follow-up")});
        // Selecting index 0 is what makes "Referral" the checked radio button below.
        segments.setCurrentIndex(0);
        QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&segments);
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Action"));
        QAccessibleInterface* referral = childNamed(group, QStringLiteral("Referral"));
        QVERIFY(referral);
        QCOMPARE(referral->role(), QAccessible::RadioButton);
        QVERIFY(referral->state().checked);
    }

    void aQuestionBoxIsNamedByItsQuestion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("question and consequence")
            << QStringLiteral("Clear this session? Text that was not saved to the history will be lost.")
            << QStringLiteral("Clear this session?");
        QTest::newRow("question alone") << QStringLiteral("Reset all actions to the Vantrel defaults?")
                                        << QStringLiteral("Reset all actions to the Vantrel defaults?");
        // With no question mark to cut at, the whole text becomes the name, so the box is never
        // left without one.
        QTest::newRow("no question mark") << QStringLiteral("Download the model (2 GB) to the models folder.")
                                          << QStringLiteral("Download the model (2 GB) to the models folder.");
    }

    void aQuestionBoxIsNamedByItsQuestion() {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QMessageBox box(QMessageBox::Question, QStringLiteral("Vantrel"), text);
        nameByQuestion(&box);
        QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(&box);
        QCOMPARE(alert->text(QAccessible::Name), name);
        // Only the accessible name changes; the visible title stays as the constructor set it.
        QCOMPARE(box.windowTitle(), QStringLiteral("Vantrel"));
    }

    void aRowListOffersItsRowsWithTheirTextAndButtons() {
        RowCountModel rows;
        // The list calls this to build the widget for a row. The cards differ on purpose: each has
        // plain text, marked-up text, a hidden label and a button, and row 2 also has a name of
        // its own.
        LazyRowListView list(&rows, [](int row, QWidget* parent) {
            auto* card = new QWidget(parent);
            auto* layout = new QHBoxLayout(card);
            layout->addWidget(new QLabel(QStringLiteral("Visit %1").arg(row + 1), card));
            layout->addWidget(new QLabel(QStringLiteral("<b>2</b> versions"), card));
            auto* hidden = new QLabel(QStringLiteral("hidden"), card);
            // Hidden text must stay out of the row's name, as it is not on screen either.
            hidden->hide();
            layout->addWidget(hidden);
            layout->addWidget(new QPushButton(QStringLiteral("Restore"), card));
            if (row == 2)
                card->setAccessibleName(QStringLiteral("Named row"));
            return card;
        });
        list.resize(400, 600);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The rows are added after the list is on screen and may be built later, so the next line
        // waits for them. A height of 600 leaves room for all three; a row that is not built would
        // not be counted.
        rows.reset(3);
        QTRY_COMPARE(list.builtRows().size(), 3);

        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&list);
        QCOMPARE(shown->role(), QAccessible::List);
        QCOMPARE(shown->childCount(), 3);
        QAccessibleInterface* first = shown->child(0);
        QCOMPARE(first->role(), QAccessible::ListItem);
        // The name joins the visible labels with a comma, drops the bold tags and leaves out the
        // button's text: "Visit 1" and "<b>2</b> versions" give "Visit 1, 2 versions".
        QCOMPARE(first->text(QAccessible::Name), QStringLiteral("Visit 1, 2 versions"));
        QCOMPARE(first->parent(), shown);
        // Index and child must agree, so that a client can find its place in the list from a row
        // it already holds.
        QCOMPARE(shown->indexOfChild(shown->child(1)), 1);
        // A name set on the card replaces the text gathered from its labels, which would have been
        // "Visit 3, 2 versions".
        QCOMPARE(shown->child(2)->text(QAccessible::Name), QStringLiteral("Named row"));
        QAccessibleInterface* restore = childNamed(first, QStringLiteral("Restore"));
        QVERIFY2(restore, "the row's button is not inside the row");
        QCOMPARE(restore->role(), QAccessible::Button);
        // The button's parent is the row itself, so walking up from it passes through the list
        // item and does not skip to the list.
        QCOMPARE(restore->parent(), first);
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestAccessibleTree)
#include "TestAccessibleTree.moc"
