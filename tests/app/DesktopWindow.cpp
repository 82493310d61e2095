// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DesktopWindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace vantrel::test {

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
    const std::optional<QString> ids = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                                     QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                                     QLatin1Char('^') + title + QLatin1Char('$')});
    return ids ? ids->split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

std::optional<DesktopWindow> DesktopWindow::find(const QString& title) {
    const QStringList ids = visibleWindows(title);
    if (ids.isEmpty())
        return std::nullopt;
    return DesktopWindow(ids.first());
}

std::optional<DesktopWindow> DesktopWindow::findAnother(const QString& title) const {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        for (const QString& id : visibleWindows(title))
            if (id != m_id)
                return DesktopWindow(id);
        QTest::qWait(100);
    }
    return std::nullopt;
}

bool DesktopWindow::pressKeys(const QString& keys) const {
    return run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_id}) &&
           run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

bool DesktopWindow::click(QPoint point) const {
    return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), m_id,
                                           QString::number(point.x()), QString::number(point.y()),
                                           QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}

QSize DesktopWindow::size() const {
    const std::optional<QString> shell =
        run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), m_id});
    QSize size;
    for (const QString& line : shell.value_or(QString()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("WIDTH=")))
            size.setWidth(line.mid(6).toInt());
        if (line.startsWith(QLatin1String("HEIGHT=")))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

bool DesktopWindow::screenshot(const QString& path) {
    QFile::remove(path);
    return run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}) && QFile::exists(path);
}

} // namespace vantrel::test
