// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::test {

/**
 * The running application's controls as assistive technology sees them (AT-SPI on the test D-Bus session),
 * found by accessible name, never by position: a layout change cannot make a test press the wrong button.
 * Each call waits up to 15 s for the control to show.
 */
class AccessibleControls {
public:
    /// Presses the button, check box or menu item named `name`; false when none showed.
    static bool press(const QString& name);
    /// Gives the control named `name` the keyboard focus; false when none showed or it refused.
    static bool focus(const QString& name);
    /// The whole text of the text control named `name`; none when none showed.
    static std::optional<QString> text(const QString& name);
    /// Whether a control named `name` shows (waiting for it up to `timeoutSeconds`).
    static bool shows(const QString& name, int timeoutSeconds = 15);
    /// The names of every control of the application that shows now; none when the application was not found.
    static std::optional<QStringList> shownNames();
    /// Where the showing control named `name` lies and where its window does, in the application's pixels; none
    /// when none showed.
    struct Place {
        QRect control;
        QRect window;
    };
    static std::optional<Place> place(const QString& name);
    /// Whether a window of the application titled `title` shows, waited for.
    static bool showsWindow(const QString& title);
    /// Each showing control a screen reader could not tell apart or would hear in the wrong role: a control the
    /// keyboard reaches without a name, with a role that says nothing or with its group's name, a list row without
    /// text, a window without a title, an alert named after the application, one choice of a row read as a check
    /// box, and a control named in `roles` ("History=page tab") in another role. With page tab names: each tab
    /// pressed and audited in turn. None when the application was not found.
    static std::optional<QStringList> indistinctControls(const QStringList& pageTabs = {},
                                                         const QStringList& roles = {});
    /// The focused window's Tab stops that Tab reaches out of reading order (top to bottom, left to right), and
    /// each field Tab cannot leave; the fields of `typesTab` are left with Ctrl+Tab. With page tab names: each
    /// tab pressed and walked in turn. None when the application was not found.
    static std::optional<QStringList> outOfOrderStops(const QStringList& pageTabs = {},
                                                      const QStringList& typesTab = {});
};

} // namespace vantrel::test
