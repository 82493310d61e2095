// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace vantrel;

/// One process holds the user's channel; a later launch hands it its message; a dead process's socket is reclaimed.
class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void aSecondLaunchHandsItsMessageToTheFirst() {
        const QString name = m_dir.filePath(QStringLiteral("instance"));
        QVERIFY2(!SingleInstance::handTo(name, QStringLiteral("activate")), "nobody holds the channel yet");
        QObject context;
        QStringList received;
        const SingleInstance first(name, &context, [&received](const QString& message) { received.append(message); });
        QVERIFY(first.isClaimed());
        // The first process runs its event loop while the second launch waits for it: another thread plays it.
        bool handed = false;
        std::thread second([&] { handed = SingleInstance::handTo(name, QStringLiteral("activate vantrel://oauth/x")); });
        QTRY_COMPARE(received, QStringList{QStringLiteral("activate vantrel://oauth/x")});
        second.join();
        QVERIFY(handed);
    }

    void aDeadProcesssSocketIsReclaimed() {
        const QString name = m_dir.filePath(QStringLiteral("stale"));
        {
            QFile leftover(name); // what a crashed process leaves: a socket file nobody listens on
            QVERIFY(leftover.open(QIODevice::WriteOnly));
        }
        QObject context;
        const SingleInstance claim(name, &context, [](const QString&) {});
        QVERIFY(claim.isClaimed());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
