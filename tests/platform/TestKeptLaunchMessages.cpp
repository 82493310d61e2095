// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/KeptLaunchMessages.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace vantrel;

/**
 * The launch messages kept for the next holder of the channel, kept and taken at the same moment (a launch that
 * found its holder hung keeps a sign-in link while a new holder takes what is there).
 */
class TestKeptLaunchMessages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aMessageKeptWhileTheyAreTakenIsTakenOnce() {
        QTemporaryDir folder;
        const KeptLaunchMessages messages(folder.filePath(QStringLiteral("channel")));
        constexpr int count = 4000;
        QStringList kept;
        std::atomic<bool> keeping{true};
        std::thread keeper([&] {
            for (int i = 0; i < count; ++i) {
                const QString message = QStringLiteral("activate vantrel://oauth/x?code=%1").arg(i);
                if (messages.keep(message))
                    kept.append(message);
            }
            keeping = false;
        });
        QStringList taken;
        while (keeping)
            taken += messages.takeAll();
        keeper.join();
        taken += messages.takeAll();

        QCOMPARE(kept.size(), count); // all fit in the file at once
        QCOMPARE(taken.size(), kept.size());
        QCOMPARE(QSet<QString>(taken.cbegin(), taken.cend()), QSet<QString>(kept.cbegin(), kept.cend()));
        // Only the lock the two sides share stays.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("channel.kept.lock")});
    }
};

QTEST_GUILESS_MAIN(TestKeptLaunchMessages)
#include "TestKeptLaunchMessages.moc"
