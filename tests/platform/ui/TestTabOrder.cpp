// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/TabAwareTextEdit.h"
#include "platform/ui/TabOrder.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

using namespace vantrel;

namespace {

/// A view that takes Tab through TabOrder, as the application's views do.
class View : public QWidget {
protected:
    bool focusNextPrevChild(bool next) override {
        return TabOrder::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
    }
};

QPushButton* button(const char* name, QWidget* parent) {
    auto* made = new QPushButton(QString::fromLatin1(name), parent);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

enum class Layout { box, grid, form, rightToLeft, unplacedRows, nested, textField };

/// Controls made in another order than the layout shows them (Qt's own chain follows the making).
std::unique_ptr<View> build(Layout kind) {
    auto view = std::make_unique<View>();
    View* v = view.get();
    switch (kind) {
    case Layout::box: {
        QPushButton* c = button("c", v);
        QPushButton* b = button("b", v);
        QPushButton* a = button("a", v);
        auto* row = new QHBoxLayout(v);
        for (QWidget* widget : {a, b, c})
            row->addWidget(widget);
        break;
    }
    case Layout::grid: {
        auto* grid = new QGridLayout(v);
        grid->addWidget(button("b", v), 0, 1);
        grid->addWidget(button("c", v), 1, 0);
        grid->addWidget(button("a", v), 0, 0);
        grid->addWidget(button("d", v), 1, 1);
        break;
    }
    case Layout::form: {
        auto* second = new QLineEdit(v);
        second->setObjectName(QStringLiteral("b"));
        auto* first = new QLineEdit(v);
        first->setObjectName(QStringLiteral("a"));
        auto* form = new QFormLayout(v);
        form->addRow(QStringLiteral("First"), first);
        form->addRow(QStringLiteral("Second"), second);
        form->addRow(button("c", v));
        break;
    }
    case Layout::rightToLeft: {
        auto* row = new QBoxLayout(QBoxLayout::RightToLeft, v);
        row->addWidget(button("b", v)); // the rightmost
        row->addWidget(button("a", v));
        break;
    }
    case Layout::unplacedRows: {
        // Rows a list places itself, made from the bottom up: read by their place, two side by side per line.
        const struct {
            const char* name;
            QRect at;
        } rows[] = {{"d", {100, 80, 80, 30}}, {"c", {0, 82, 80, 26}}, {"b", {100, 0, 80, 30}}, {"a", {0, 4, 80, 22}}};
        for (const auto& row : rows)
            button(row.name, v)->setGeometry(row.at);
        v->setMinimumSize(200, 120);
        break;
    }
    case Layout::nested: {
        auto* column = new QVBoxLayout(v);
        auto* box = new QGroupBox(QStringLiteral("Group"), v);
        QPushButton* after = button("c", v);
        column->addWidget(button("a", v));
        column->addWidget(box);
        column->addWidget(after);
        auto* inner = new QHBoxLayout(box);
        inner->addWidget(button("b", box));
        break;
    }
    case Layout::textField: {
        auto* field = new TabAwareTextEdit(TabAwareTextEdit::TabKey::movesFocus, v);
        field->setObjectName(QStringLiteral("b"));
        QPushButton* after = button("c", v);
        auto* column = new QVBoxLayout(v);
        column->addWidget(button("a", v));
        column->addWidget(field);
        column->addWidget(after);
        break;
    }
    }
    return view;
}

QString focusName() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

} // namespace

Q_DECLARE_METATYPE(Layout)

/// Tab and Shift+Tab go through a view as it reads, whatever order its controls were made in.
class TestTabOrder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tabFollowsTheLayoutNotTheMaking_data() {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QStringList>("read");
        QTest::newRow("box") << Layout::box << QStringList{"a", "b", "c"};
        QTest::newRow("grid by rows") << Layout::grid << QStringList{"a", "b", "c", "d"};
        QTest::newRow("form by rows") << Layout::form << QStringList{"a", "b", "c"};
        QTest::newRow("right-to-left box") << Layout::rightToLeft << QStringList{"a", "b"};
        QTest::newRow("rows no layout places") << Layout::unplacedRows << QStringList{"a", "b", "c", "d"};
        QTest::newRow("group box in a column") << Layout::nested << QStringList{"a", "b", "c"};
        QTest::newRow("text field that Tab leaves") << Layout::textField << QStringList{"a", "b", "c"};
    }

    void tabFollowsTheLayoutNotTheMaking() {
        QFETCH(Layout, layout);
        QFETCH(QStringList, read);
        const std::unique_ptr<View> view = build(layout);
        view->show();
        QApplication::setActiveWindow(view.get());
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        view->findChild<QWidget*>(read.first())->setFocus();
        QTRY_COMPARE(focusName(), read.first());

        QStringList forward{focusName()};
        for (qsizetype step = 1; step <= read.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward.append(focusName());
        }
        // Past the last stop, Tab comes back to the first.
        QCOMPARE(forward, read + QStringList{read.first()});

        QStringList backward{focusName()};
        for (qsizetype step = 1; step <= read.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward.prepend(focusName());
        }
        QCOMPARE(backward, read + QStringList{read.first()});
    }

    void aStopReachedFromOutsideItsScrollAreaIsScrolledIntoView() {
        View view;
        auto* column = new QVBoxLayout(&view);
        column->addWidget(button("outside", &view));
        auto* area = new QScrollArea(&view);
        area->setFocusPolicy(Qt::NoFocus);
        auto* page = new QWidget;
        auto* rows = new QVBoxLayout(page);
        rows->addSpacing(2000);
        rows->addWidget(button("below", page));
        area->setWidget(page);
        area->setFixedHeight(200);
        column->addWidget(area);
        view.show();
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.findChild<QWidget*>(QStringLiteral("outside"))->setFocus();
        QTRY_COMPARE(focusName(), QStringLiteral("outside"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("below"));
        QVERIFY(area->verticalScrollBar()->value() > 0);
    }

    void aStopWhoseHoldersAreAboutToGrowShowsWholeOnceTheyHave() {
        QScrollArea area;
        area.setWidgetResizable(true);
        area.setFocusPolicy(Qt::NoFocus);
        auto* page = new QWidget;
        auto* rows = new QVBoxLayout(page);
        rows->addSpacing(400);
        // Wrapped lines: the page is as tall as its height for the view's width, which its parts hint at.
        auto* lines = new QLabel(QStringLiteral("A line that wraps at the width of the view"), page);
        lines->setWordWrap(true);
        rows->addWidget(lines);
        // A field taking what its panel leaves below a heading.
        auto* panel = new QWidget(page);
        auto* inPanel = new QVBoxLayout(panel);
        auto* heading = new QWidget(panel);
        heading->setFixedHeight(20);
        inPanel->addWidget(heading);
        auto* field = new QTextEdit(panel);
        inPanel->addWidget(field);
        rows->addWidget(panel);
        area.setWidget(page);
        area.resize(300, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        const int fieldHeight = field->height();
        // The heading grows by a pixel: the panel is laid out again at once, the page that grows with it only later,
        // in a step of its own. The field is reached in between.
        heading->setFixedHeight(21);
        QCoreApplication::sendPostedEvents(panel, QEvent::LayoutRequest);
        QCOMPARE(field->height(), fieldHeight - 1);
        TabOrder::bringIntoView(field);
        QTest::qWait(50);
        QCOMPARE(field->height(), fieldHeight);
        const QRect shown(field->mapTo(area.viewport(), QPoint()), field->size());
        QVERIFY2(area.viewport()->rect().contains(shown),
                 qPrintable(QStringLiteral("the field at %1..%2 of a %3 px view")
                                .arg(shown.top())
                                .arg(shown.bottom() + 1)
                                .arg(area.viewport()->height())));
    }

    // A control shown and given the focus in one go, before the event loop has laid it out, is scrolled to where
    // it stands once laid out, not to where the layout last left it.
    void aControlShownAndFocusedAtOnceIsScrolledToWhereItIsLaidOut() {
        View view;
        auto* column = new QVBoxLayout(&view);
        auto* area = new QScrollArea(&view);
        area->setWidgetResizable(true);
        auto* page = new QWidget;
        auto* rows = new QVBoxLayout(page);
        rows->addSpacing(150);
        auto* offer = new QWidget(page);
        auto* offerRows = new QVBoxLayout(offer);
        offerRows->addSpacing(400);
        QPushButton* apply = button("apply", offer);
        offerRows->addWidget(apply);
        rows->addWidget(offer);
        offer->hide();
        area->setWidget(page);
        area->setFixedHeight(200);
        column->addWidget(area);
        view.show();
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QCOMPARE(area->verticalScrollBar()->value(), 0);

        offer->show();
        apply->setFocus();
        TabOrder::bringIntoView(apply);
        const auto applyInView = [&] {
            const QRect shown(apply->mapTo(area->viewport(), QPoint(0, 0)), apply->size());
            return area->viewport()->rect().contains(shown);
        };
        QVERIFY(applyInView());
        // Where the event loop lays the page out, Apply stands where it was scrolled to.
        QTRY_VERIFY(page->height() > 150 + 400);
        QVERIFY(applyInView());
    }

    void aControlShownLaterStandsWhereItShows() {
        View view;
        QPushButton* later = button("retry", &view); // made first, shown last: a banner's step
        auto* column = new QVBoxLayout(&view);
        column->addWidget(button("record", &view));
        column->addWidget(later);
        column->addWidget(button("note", &view));
        later->hide();
        view.show();
        const auto names = [&view] {
            QStringList read;
            for (const QWidget* stop : TabOrder::stops(&view))
                read.append(stop->objectName());
            return read;
        };
        QCOMPARE(names(), (QStringList{"record", "note"}));
        later->show();
        QCOMPARE(names(), (QStringList{"record", "retry", "note"}));
        later->setEnabled(false);
        QCOMPARE(names(), (QStringList{"record", "note"}));
    }
};

QTEST_MAIN(TestTabOrder)
#include "TestTabOrder.moc"
