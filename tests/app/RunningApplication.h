// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

#include <optional>

namespace vantrel::test {

/**
 * The real application executable, started on the test display with this process's settings and data
 * folders (or those of the environment given), its standard output kept line by line and its standard error as a whole.
 * Ended when the fixture goes away.
 */
class RunningApplication {
public:
    explicit RunningApplication(const QString& executable, const QString& display,
                                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) {
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The window's controls on the accessibility bus, where the test finds them by name.
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_pending += m_process.readAllStandardOutput();
            qsizetype end;
            while ((end = m_pending.indexOf('\n')) >= 0) {
                m_lines.append(QString::fromUtf8(m_pending.left(end)));
                m_pending.remove(0, end + 1);
            }
        });
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_errorOutput += QString::fromUtf8(m_process.readAllStandardError()); });
        m_process.start(executable, {});
        m_process.waitForStarted(10000);
    }

    ~RunningApplication() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QProcess& process() { return m_process; }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    const QStringList& lines() const { return m_lines; }
    QString output() const { return m_lines.join(QLatin1Char('\n')); }
    /// Standard error, where the log categories write.
    const QString& errorOutput() const { return m_errorOutput; }

    /// How many lines of standard output start with `prefix`.
    int count(const QString& prefix) const {
        return int(std::count_if(m_lines.begin(), m_lines.end(),
                                 [&](const QString& line) { return line.startsWith(prefix); }));
    }

    /// Waits until a line of standard output starts with one of `prefixes`; that line, or none when the time ran out.
    std::optional<QString> waitForLine(const QStringList& prefixes, int timeoutMs) {
        std::optional<QString> found;
        (void)QTest::qWaitFor(
            [&] {
                for (const QString& line : std::as_const(m_lines))
                    for (const QString& prefix : prefixes)
                        if (line.startsWith(prefix))
                            found = line;
                return found.has_value();
            },
            timeoutMs);
        return found;
    }

private:
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    QString m_errorOutput;
};

} // namespace vantrel::test
