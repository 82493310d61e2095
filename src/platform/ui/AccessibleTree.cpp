// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/AccessibleTree.h"

#include "platform/ui/ChoiceButton.h"
#include "platform/ui/FittingScrollArea.h"
#include "platform/ui/RowWidgetList.h"
#include "platform/ui/SegmentedControl.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QStringList>
#include <QTabWidget>
#include <QTextDocumentFragment>

#include <utility>

namespace vantrel {

namespace {

/// A popup window of ours: menus and the lists of drop-downs and completers are in the tree already.
bool isPopover(const QWidget* widget) {
    return widget->isWindow() && widget->windowType() == Qt::Popup && !qobject_cast<const QMenu*>(widget) &&
           !qobject_cast<const QAbstractItemView*>(widget) && !widget->inherits("QComboBoxPrivateContainer");
}

/// A menu opened on its own (a context menu): one of a menu bar or of another menu is in the tree under it.
bool isContextMenu(const QWidget* widget) {
    const auto* menu = qobject_cast<const QMenu*>(widget);
    return menu && menu->isWindow() && menu->menuAction()->associatedObjects().isEmpty();
}

/// The open popovers and context menus, which Qt leaves out of the application's windows.
QList<QWidget*> openPopovers() {
    QList<QWidget*> open;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && (isPopover(widget) || isContextMenu(widget)))
            open.append(widget);
    return open;
}

/// The application with its open popovers after Qt's own windows.
class ApplicationWithPopovers : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(openPopovers().size()); }

    QAccessibleInterface* child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QWidget*> popovers = openPopovers();
        return index - windows < popovers.size() ? QAccessible::queryAccessibleInterface(popovers.at(index - windows))
                                                 : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (const int index = QAccessibleApplication::indexOfChild(child); index >= 0)
            return index;
        const qsizetype popover = child ? openPopovers().indexOf(child->object()) : -1;
        return popover < 0 ? -1 : QAccessibleApplication::childCount() + int(popover);
    }
};

/// A popover: a window under the application, named by its title, rather than a frame of no one's.
class PopoverWindow : public QAccessibleWidget {
public:
    explicit PopoverWindow(QWidget* popover) : QAccessibleWidget(popover, QAccessible::Window) {}
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
};

RowWidgetList* rowListOf(QWidget* view) { return dynamic_cast<RowWidgetList*>(view); }

/// The list whose row `widget` is (rows sit on the list's viewport), or none.
QWidget* listOfRow(QWidget* widget) {
    QWidget* viewport = widget->parentWidget();
    QWidget* view = viewport ? viewport->parentWidget() : nullptr;
    const RowWidgetList* list = view ? rowListOf(view) : nullptr;
    return list && list->rowWidgets().contains(widget) ? view : nullptr;
}

class AccessibleRowList : public QAccessibleWidget {
public:
    AccessibleRowList(QWidget* view, const RowWidgetList& rows)
        : QAccessibleWidget(view, QAccessible::List), m_rows(rows) {}

    int childCount() const override { return int(m_rows.rowWidgets().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> rows = m_rows.rowWidgets();
        return index >= 0 && index < rows.size() ? QAccessible::queryAccessibleInterface(rows.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? int(m_rows.rowWidgets().indexOf(child->object())) : -1;
    }

private:
    const RowWidgetList& m_rows;
};

/// The texts of the row's labels that show, in their order: what the row reads as.
QString labelTexts(const QWidget* row) {
    QStringList texts;
    for (const QLabel* label : row->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(row))
            continue;
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        const QString text = rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
        if (!text.trimmed().isEmpty())
            texts.append(text.simplified());
    }
    return texts.join(QStringLiteral(", "));
}

class AccessibleListRow : public QAccessibleWidget {
public:
    AccessibleListRow(QWidget* row, QWidget* list) : QAccessibleWidget(row, QAccessible::ListItem), m_list(list) {}

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || !widget()->accessibleName().isEmpty())
            return QAccessibleWidget::text(kind);
        return labelTexts(widget());
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list); }

private:
    QWidget* m_list;
};

/// A button's text as read: "&&" is an ampersand, a single "&" only marks the shortcut key.
QString withoutMnemonic(const QString& text) {
    QString read;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text.at(index) == u'&' && index + 1 < text.size())
            ++index;
        read.append(text.at(index));
    }
    return read;
}

/// One of an exclusive group of checkable buttons (a segment, a page switch): a radio button or a page tab, where
/// Qt would call it a check box and a screen reader would offer to tick several.
class AccessibleChoice : public QAccessibleWidget {
public:
    explicit AccessibleChoice(QAbstractButton* button, QAccessible::Role role = QAccessible::RadioButton)
        : QAccessibleWidget(button, role) {}

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || !widget()->accessibleName().isEmpty())
            return QAccessibleWidget::text(kind);
        return withoutMnemonic(button()->text());
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // A page tab is the selected one of its row; a radio button is checked.
        const bool tab = role() == QAccessible::PageTab;
        state.selectable = tab;
        state.selected = tab && button()->isChecked();
        state.checkable = !tab;
        state.checked = !tab && button()->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction() || action == toggleAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

/// A box that hands the focus on to one of its controls (its focus proxy: a question's first button, a tab
/// widget's bar). Qt reports it focused whenever that control is, so a screen reader asking what has the focus
/// hears an unnamed panel first: only the control holding the focus is focused.
class FocusHandingBox : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = QApplication::focusWidget() == widget();
        return state;
    }
};

bool isExclusiveChoice(const QWidget* widget) {
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button && button->isCheckable() &&
           (button->autoExclusive() || (button->group() && button->group()->exclusive()));
}

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (object == qApp)
        return className == QLatin1String("QApplication") ? new ApplicationWithPopovers : nullptr;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (isPopover(widget))
        return new PopoverWindow(widget);
    if (const RowWidgetList* rows = rowListOf(widget))
        return new AccessibleRowList(widget, *rows);
    if (QWidget* list = listOfRow(widget))
        return new AccessibleListRow(widget, list);
    if (auto* choice = qobject_cast<ChoiceButton*>(widget))
        return new AccessibleChoice(choice, choice->reads() == ChoiceButton::Reads::pageTab ? QAccessible::PageTab
                                                                                            : QAccessible::RadioButton);
    // The segments' hidden label names their group, as a radio group's title does.
    if (qobject_cast<SegmentedControl*>(widget))
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    // Radio buttons are already what they are; these only look like push buttons.
    if (!qobject_cast<QRadioButton*>(widget) && isExclusiveChoice(widget))
        return new AccessibleChoice(static_cast<QAbstractButton*>(widget));
    // A view that scrolls what it holds is a Tab stop then (its arrow keys scroll it): a named region of the
    // page, where Qt's own would read as a filler that says nothing.
    if (qobject_cast<FittingScrollArea*>(widget))
        return new QAccessibleWidget(widget, QAccessible::Section);
    if (qobject_cast<QDialogButtonBox*>(widget))
        return new FocusHandingBox(widget, QAccessible::Grouping);
    if (qobject_cast<QTabWidget*>(widget))
        return new FocusHandingBox(widget, QAccessible::Client);
    // A window of plain widgets (Settings) is a window, not a "filler".
    if (widget->isWindow() && className == QLatin1String("QWidget"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void AccessibleTree::install() {
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    QAccessible::installFactory(factory);
    // The bridge may have asked for the application already: its answer is made again, through the factory.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(qApp);
        made && !dynamic_cast<ApplicationWithPopovers*>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        QAccessible::queryAccessibleInterface(qApp);
    }
}

} // namespace vantrel
