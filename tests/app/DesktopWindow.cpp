// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DesktopWindow.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace vantrel::test {

// Finds and drives windows from outside the application through the command-line tools xdotool and
// import. Each command goes through run(), which waits up to 20 s and turns a failed start, a
// timeout, a crash or a non-zero exit into a warning and none. A window is looked up by title once
// and then addressed by the id in m_id.
std::optional<QString> DesktopWindow::run(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))),
                 tool.readAllStandardError().constData());
        return std::nullopt;
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QStringList DesktopWindow::visibleWindows(const QString& title) {
    // The title is used as a regular expression, anchored so that a longer title does not match.
    // With --sync xdotool waits for a match, so a window that never shows ends in run()'s time
    // limit and an empty list.
    const std::optional<QString> ids = run(
        QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
    return ids ? ids->split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

std::optional<DesktopWindow> DesktopWindow::find(const QString& title) {
    const QStringList ids = visibleWindows(title);
    if (ids.isEmpty())
        return std::nullopt;
    return DesktopWindow(ids.first());
}

std::optional<DesktopWindow> DesktopWindow::findAnother(const QString& title) const {
    // This window already satisfies --sync, so a search can return before the other one opens;
    // hence the repeated tries.
    std::optional<DesktopWindow> another;
    (void)QTest::qWaitFor(
        [&] {
            for (const QString& id : visibleWindows(title)) {
                if (id != m_id) {
                    another = DesktopWindow(id);
                    return true;
                }
            }
            return false;
        },
        10000);
    return another;
}

bool DesktopWindow::pressKeys(const QString& keys) const {
    // The keys go to whichever window has the focus, so nothing is sent unless focusing succeeded.
    return run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_id}) &&
           run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

bool DesktopWindow::typeText(const QString& text) const {
    return run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_id}) &&
           run(QStringLiteral("xdotool"),
               {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

bool DesktopWindow::screenshot(const QString& path) {
    // Without this, a picture left from an earlier call would satisfy the check that the file
    // exists.
    QFile::remove(path);
    return run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}) &&
           QFile::exists(path);
}

} // namespace vantrel::test
