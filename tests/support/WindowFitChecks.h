// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

// Checks that a window shows each of its controls whole on a small screen. The small test screen
// (small-screen.json) is what a 720 × 480 display leaves the windows beside a 32-pixel desktop panel: 720 × 448.
namespace vantrel::test {

/// The title bar and borders a window manager puts around a window: what the screen leaves, less these, is the
/// most a window can have.
constexpr QSize windowFrame(8, 40);

inline QSize windowRoom(const QWidget* window) { return window->screen()->availableGeometry().size() - windowFrame; }

inline bool isControl(const QWidget* widget) {
    if (qobject_cast<const QScrollBar*>(widget))
        return false;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return !label->text().isEmpty();
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QAbstractItemView*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QTabBar*>(widget);
}

/// The controls the user sees in `page`, without the parts of other controls (a combo box's line edit) and
/// without those of the windows it opened (a popup's).
inline QList<QWidget*> visibleControls(QWidget* page) {
    QList<QWidget*> controls;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(page) || !isControl(widget) || widget->window() != page->window())
            continue;
        bool part = false;
        for (QWidget* up = widget->parentWidget(); up != page && !part; up = up->parentWidget())
            part = isControl(up);
        if (!part)
            controls.append(widget);
    }
    return controls;
}

inline QString describe(const QWidget* control) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(control))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        text = button->text();
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(control->metaObject()->className()), text.left(40), control->objectName());
}

/// Why `control` cannot be reached whole: an enclosing widget cuts it off along a direction it does not scroll
/// (a scroll area's content may run past its viewport along a scrolling direction). Empty when it can.
inline QString cutOff(QWidget* control, QWidget* window) {
    QRect shown = control->rect(); // what must be on show, in the coordinates of `at`
    for (QWidget *at = control, *up = control->parentWidget(); at != window; at = up, up = up->parentWidget()) {
        shown.translate(at->pos());
        if (auto* scroller = qobject_cast<QAbstractScrollArea*>(up->parentWidget());
            scroller && scroller->viewport() == up) {
            // Scrolling brings each part into the viewport: beyond it, only the viewport's own extent counts.
            if (scroller->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                shown = QRect(0, shown.top(), up->width(), shown.height());
            if (scroller->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                shown = QRect(shown.left(), 0, shown.width(), up->height());
        }
        if (!up->rect().contains(shown))
            return QStringLiteral("cut off by %1 %2")
                .arg(QString::fromLatin1(up->metaObject()->className()), up->objectName());
    }
    return {};
}

/// Why `control` is squeezed below the size it needs to show itself (its minimum size hint, or the height its
/// width needs). Empty when it is not.
inline QString squeezed(const QWidget* control) {
    const QSize hint = control->minimumSizeHint();
    const QSizePolicy policy = control->sizePolicy();
    int needWidth = control->minimumWidth() > 0 ? control->minimumWidth() : hint.width();
    int needHeight = control->minimumHeight() > 0 ? control->minimumHeight() : hint.height();
    if (policy.horizontalPolicy() == QSizePolicy::Ignored)
        needWidth = 0;
    if (control->hasHeightForWidth())
        needHeight = control->heightForWidth(control->width());
    else if (policy.verticalPolicy() == QSizePolicy::Ignored)
        needHeight = 0;
    needWidth = std::min(needWidth, control->maximumWidth());
    needHeight = std::min(needHeight, control->maximumHeight());
    if (control->width() >= needWidth && control->height() >= needHeight)
        return {};
    return QStringLiteral("squeezed to %1×%2, needs %3×%4")
        .arg(control->width())
        .arg(control->height())
        .arg(needWidth)
        .arg(needHeight);
}

/// The first fault of the controls `window` shows in `page`: one cut off, squeezed, or lying over another
/// of its row. Empty when every control is whole; "no controls" when the page shows none.
inline QString firstFault(QWidget* page, QWidget* window) {
    const QList<QWidget*> controls = visibleControls(page);
    if (controls.isEmpty())
        return QStringLiteral("no controls");
    for (QWidget* control : controls) {
        const QString where = describe(control) + QStringLiteral(" is ");
        if (const QString cut = cutOff(control, window); !cut.isEmpty())
            return where + cut;
        if (const QString squeeze = squeezed(control); !squeeze.isEmpty())
            return where + squeeze;
        for (QWidget* other : controls)
            if (other != control && other->parentWidget() == control->parentWidget() &&
                other->geometry().intersects(control->geometry()))
                return where + QStringLiteral("under ") + describe(other);
    }
    return {};
}

} // namespace vantrel::test
