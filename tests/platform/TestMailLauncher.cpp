// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MailLauncher.h"
#include "support/DeliveredEvents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace vantrel;

namespace {

/// A folder holding an xdg-email that runs `script`; with no script the folder holds no launcher.
bool writeLauncher(const QTemporaryDir& bin, const QString& script) {
    if (script.isNull())
        return true;
    QFile launcher(bin.filePath(QStringLiteral("xdg-email")));
    if (!launcher.open(QIODevice::WriteOnly))
        return false;
    launcher.write("#!/bin/sh\n" + script.toUtf8() + "\n");
    launcher.close();
    return launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

/// The children file of each of this process's threads: the processes it started that have not been collected.
QStringList childrenFiles() {
    QStringList files;
    for (const QString& thread : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        files.append(QStringLiteral("/proc/self/task/%1/children").arg(thread));
    return files;
}

/// Whether every process this one started has ended and been collected (an ended one stays listed until then).
bool noChildProcessLeft() {
    for (const QString& path : childrenFiles()) {
        QFile children(path);
        if (children.open(QIODevice::ReadOnly) && !children.readAll().trimmed().isEmpty())
            return false;
    }
    return true;
}

} // namespace

class TestMailLauncher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The launcher starts whether or not a mail program exists: only its exit status says which.
    void theReportFollowsTheLaunchersOutcome_data() {
        QTest::addColumn<QString>("launcher");
        QTest::addColumn<bool>("opened");
        QTest::newRow("mail program took the draft") << "exit 0" << true;
        QTest::newRow("no mail program configured") << "exit 3" << false;
        QTest::newRow("the mail program refused") << "exit 4" << false;
        QTest::newRow("slow to find no mail program") << "/bin/sleep 1; exit 3" << false;
        QTest::newRow("waits for the mail program to close") << "/bin/sleep 1; exit 0" << true;
        QTest::newRow("no launcher installed") << QString() << false;
    }

    void theReportFollowsTheLaunchersOutcome() {
        QFETCH(QString, launcher);
        QFETCH(bool, opened);
        QTemporaryDir bin;
        QVERIFY(writeLauncher(bin, launcher));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toLocal8Bit());
        QObject context;
        std::optional<bool> reported;
        int reports = 0;
        openMailDraft(QUrl(QStringLiteral("mailto:?subject=Note")), &context, [&](bool ok) {
            reported = ok;
            ++reports;
        });
        qputenv("PATH", path);
        QTRY_VERIFY_WITH_TIMEOUT(reported.has_value(), 10000);
        QCOMPARE(*reported, opened);
        // A second report would come from the same ended launcher: what it posted is delivered by now.
        QVERIFY(test::processEventsUntilQuiet());
        QCOMPARE(reports, 1);
    }

    void noReportReachesAContextThatIsGone() {
        QTemporaryDir bin;
        QVERIFY(writeLauncher(bin, QStringLiteral("exit 3")));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toLocal8Bit());
        int reports = 0;
        {
            QObject context;
            openMailDraft(QUrl(QStringLiteral("mailto:")), &context, [&](bool) { ++reports; });
        }
        qputenv("PATH", path);
        QVERIFY(QFile::exists(childrenFiles().value(0)));
        // Collected, the launcher's end has been handled (or is waiting to be delivered).
        QVERIFY(QTest::qWaitFor(noChildProcessLeft, 10000));
        QVERIFY(test::processEventsUntilQuiet());
        QCOMPARE(reports, 0);
    }
};

QTEST_GUILESS_MAIN(TestMailLauncher)
#include "TestMailLauncher.moc"
