// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AccessibleControls.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QtGlobal>

namespace vantrel::test {

namespace {

/// Runs the AT-SPI driver beside this file with Debian's Python (which has pyatspi): its output, or none.
std::optional<QString> drive(const QStringList& arguments, int timeoutSeconds = 15) {
    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The driver is told its limit in seconds and the wait below allows 15 s more: the default of
    // 15 gives 30,000 ms. A driver that reaches its own limit thus has time to report why before
    // it is given up on.
    environment.insert(QStringLiteral("ATSPI_TIMEOUT"), QString::number(timeoutSeconds));
    driver.setProcessEnvironment(environment);
    driver.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(VANTREL_ATSPI_DRIVER)} + arguments);
    // waitForFinished() is also false when Python could not be started, so that case ends in the
    // same warning and none.
    if (!driver.waitForFinished((timeoutSeconds + 15) * 1000) || driver.exitStatus() != QProcess::NormalExit ||
        driver.exitCode() != 0) {
        qWarning("atspi %s: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                 driver.readAllStandardError().constData());
        return std::nullopt;
    }
    return QString::fromUtf8(driver.readAllStandardOutput());
}

} // namespace

// Success is the driver's exit code alone; what it prints is ignored.
bool AccessibleControls::press(const QString& name) { return drive({QStringLiteral("press"), name}).has_value(); }

bool AccessibleControls::focus(const QString& name) { return drive({QStringLiteral("focus"), name}).has_value(); }

std::optional<QString> AccessibleControls::text(const QString& name) { return drive({QStringLiteral("text"), name}); }

std::optional<AccessibleControls::Place> AccessibleControls::place(const QString& name) {
    const std::optional<QString> printed = drive({QStringLiteral("place"), name});
    if (!printed)
        return std::nullopt;
    // Expects exactly two lines of four numbers, x, y, width and height, the control's first and
    // its window's second. "10 20 80 24" then "0 0 800 600" gives a control 80 wide in a window
    // 800 wide; any other count gives none.
    QList<QRect> boxes;
    for (const QString& line : printed->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList values = line.split(QLatin1Char(' '));
        if (values.size() != 4)
            return std::nullopt;
        boxes.append(QRect(values[0].toInt(), values[1].toInt(), values[2].toInt(), values[3].toInt()));
    }
    if (boxes.size() != 2)
        return std::nullopt;
    return Place{boxes[0], boxes[1]};
}

bool AccessibleControls::showsWindow(const QString& title) {
    return drive({QStringLiteral("window"), title}).has_value();
}

namespace {

// Keeps two outcomes apart: an empty list means the driver ran and printed nothing, none means it
// failed.
std::optional<QStringList> lines(const std::optional<QString>& printed) {
    return printed ? std::optional<QStringList>(printed->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) : std::nullopt;
}

} // namespace

std::optional<QStringList> AccessibleControls::indistinctControls(const QStringList& pageTabs,
                                                                  const QStringList& roles) {
    // Going through several tabs takes longer than finding one control, hence 120 s, or 135 s with
    // the margin in drive().
    return lines(drive(QStringList{QStringLiteral("audit")} + roles + pageTabs, 120));
}

std::optional<QStringList> AccessibleControls::outOfOrderStops(const QStringList& pageTabs,
                                                               const QStringList& typesTab) {
    QStringList fields;
    // The plus sign tells these fields from the page tab names that follow in the same flat
    // argument list.
    for (const QString& field : typesTab)
        fields.append(QLatin1Char('+') + field);
    return lines(drive(QStringList{QStringLiteral("order")} + fields + pageTabs, 240));
}

std::optional<QStringList> AccessibleControls::shownNames() { return lines(drive({QStringLiteral("names")})); }

bool AccessibleControls::shows(const QString& name, int timeoutSeconds) {
    return drive({QStringLiteral("exists"), name}, timeoutSeconds).has_value();
}

} // namespace vantrel::test
