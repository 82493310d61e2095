// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>
#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace vantrel::test {

/// The application's child for the window `window` in the accessibility tree, or none.
inline QAccessibleInterface* windowInTree(const QWidget* window) {
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    for (int index = 0; index < application->childCount(); ++index)
        if (QAccessibleInterface* child = application->child(index); child && child->object() == window)
            return child;
    return nullptr;
}

/// What a screen reader finds under one node: the controls the keyboard reaches, and those of them it cannot
/// tell apart (no name, or a role that says nothing), each as its class and role.
struct ReachedControls {
    int reached = 0;
    QStringList indistinct;
};

inline void walkControls(QAccessibleInterface* node, ReachedControls& out) {
    for (int index = 0; index < node->childCount(); ++index) {
        QAccessibleInterface* child = node->child(index);
        if (!child)
            continue;
        const auto* widget = qobject_cast<const QWidget*>(child->object());
        if (widget && widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)) {
            ++out.reached;
            const QAccessible::Role role = child->role();
            if (child->text(QAccessible::Name).trimmed().isEmpty() || role == QAccessible::Client ||
                role == QAccessible::NoRole)
                out.indistinct.append(QString::fromLatin1(widget->metaObject()->className()) +
                                      QStringLiteral(" (role %1)").arg(int(role)));
        }
        walkControls(child, out);
    }
}

inline ReachedControls reachedControls(QAccessibleInterface* root) {
    ReachedControls out;
    walkControls(root, out);
    return out;
}

/// The first showing node under `node`, in the tree's order, that reports the keyboard focus: where a screen
/// reader asking the tree for the focus lands.
inline QAccessibleInterface* firstFocused(QAccessibleInterface* node) {
    for (int index = 0; index < node->childCount(); ++index) {
        QAccessibleInterface* child = node->child(index);
        if (!child || child->state().invisible)
            continue;
        if (child->state().focused)
            return child;
        if (QAccessibleInterface* inner = firstFocused(child))
            return inner;
    }
    return nullptr;
}

/// What Tab reaches in a window: how many stops, and each that the tree reported without a name.
struct FocusAlongTab {
    int stops = 0;
    QStringList unnamed;
};

/**
 * Tab from the control holding the focus in `window` round to it again (at most `limit` stops), asking the tree
 * at each stop where the focus is, as a screen reader does (firstFocused()): each stop it answers with a node
 * without a name it could say (nor a description), as the node's class and role, whether or not that node takes
 * the focus itself. No stops when nothing in `window` holds the focus.
 */
inline FocusAlongTab focusAlongTab(QWidget* window, int limit = 80) {
    FocusAlongTab out;
    QWidget* start = QApplication::focusWidget();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    while (start && root && window->isAncestorOf(start) && out.stops < limit) {
        ++out.stops;
        if (QAccessibleInterface* node = firstFocused(root)) {
            const QString name = node->text(QAccessible::Name);
            if (std::none_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); }) &&
                node->text(QAccessible::Description).trimmed().isEmpty())
                out.unnamed.append(QString::fromLatin1(node->object()->metaObject()->className()) +
                                   QStringLiteral(" (role %1)").arg(int(node->role())));
        }
        QWidget* at = QApplication::focusWidget();
        if (!at)
            break;
        QTest::keyClick(at, Qt::Key_Tab);
        if (QApplication::focusWidget() == start)
            break;
    }
    return out;
}

} // namespace vantrel::test
