// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>
#include <QApplication>
#include <QStringList>
#include <QWidget>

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

} // namespace vantrel::test
