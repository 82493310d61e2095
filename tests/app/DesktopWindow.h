// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::test {

/**
 * A window on the test display, driven the way a person would: keys and typing through the X server
 * (xdotool), screenshots with ImageMagick. Controls are found by name through AccessibleControls. There is no window
 * manager, so windows sit at the top left.
 */
class DesktopWindow {
public:
    /// The visible window titled exactly `title`, waited for; none when none appeared.
    static std::optional<DesktopWindow> find(const QString& title);
    /// Another visible window titled `title` than this one (a dialog it opened), waited for up to 10 s.
    std::optional<DesktopWindow> findAnother(const QString& title) const;

    /// Gives the window the keyboard focus and types `keys` ("ctrl+shift+space").
    bool pressKeys(const QString& keys) const;
    /// Gives the window the keyboard focus and types `text` into its focused control.
    bool typeText(const QString& text) const;

    /// The whole screen into the PNG file at `path`.
    static bool screenshot(const QString& path);

private:
    explicit DesktopWindow(QString id) : m_id(std::move(id)) {}
    static QStringList visibleWindows(const QString& title);
    /// Runs a tool to its end: its output, or none when it failed.
    static std::optional<QString> run(const QString& program, const QStringList& arguments);

    QString m_id;
};

} // namespace vantrel::test
