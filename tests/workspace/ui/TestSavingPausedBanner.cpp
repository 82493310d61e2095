// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "store/DictationHistoryStore.h"
#include "store/FileBytes.h"
#include "store/HistoryStoreChecks.h"
#include "store/SealedBytes.h"
#include "support/HistoryKeyFixture.h"
#include "workspace/ui/SavingPausedBanner.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace vantrel;

// Puts a history file into a state the store cannot open, then checks what the banner says and how
// the user gets out of it. In both tests the store loads and fails first, and the banner is built
// afterwards on the store's document, so it must show a failure that already happened. One test
// mends the cause and presses Retry; the other leaves the key missing and presses Set Aside.
// Loading and saving finish in the background, so test::settle has to follow each action before
// its outcome is read.
class TestSavingPausedBanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The store's reason for a file it could not open may be a bare clause: the banner makes it a sentence that
    // names the file's folder, and goes once the cause is mended and Retry opens the file.
    void anUnopenedFileIsNamedInItsOwnSentenceUntilRetryOpensIt_data() {
        // The short strings in the rows choose the branches below, both where the file is spoiled
        // and where it is mended.
        QTest::addColumn<QString>("cause");
        QTest::newRow("an empty file") << "empty";
        QTest::newRow("a folder in the file's place") << "folder";
        QTest::newRow("the key gone from the keyring") << "no key";
    }
    void anUnopenedFileIsNamedInItsOwnSentenceUntilRetryOpensIt() {
        QFETCH(QString, cause);
        test::HistoryKeyFixture key;
        const QString file = key.path(HistoryCrypto::historyFileName);
        // A valid sealed history with no items, kept in memory so that it can be written as the
        // mended file later.
        const QByteArray good = test::sealed(key.crypto(), "[]").value(); // makes the key
        // The key is copied before it may be removed, because the sealed bytes open only with this
        // same key.
        const std::optional<QString> historyKey = key.keychain().get(key.account());
        QVERIFY(historyKey);
        if (cause == u"empty")
            test::writeBytes(file, {});
        else if (cause == u"folder")
            QVERIFY(QDir().mkpath(file));
        else {
            // Here the file itself is good and only its key is missing, so mending this case means
            // putting the key back and leaving the file alone.
            test::writeBytes(file, good);
            key.keychain().remove(key.account());
        }
        const QTemporaryDir settingsFolder;
        Settings settings(settingsFolder.filePath(QStringLiteral("s.conf")));
        DictationHistoryStore history(key.crypto(), settings);
        history.load();
        test::settle(history);
        QVERIFY(history.loadFailure());
        // The banner builds its wording from these texts: "Sessions" begins the sentence about
        // what stays in the window, which is checked below.
        SavingPausedBanner banner({{&history.document(), QStringLiteral("your saved notes"), QStringLiteral("Sessions"),
                                    QStringLiteral("Your latest session")}});
        QVERIFY(!banner.isHidden());

        const QString reason = banner.reason()->text();
        // Passing both values to one arg() call fills the places in a single pass, so a "%2"
        // inside the file name would not be replaced by mistake.
        QVERIFY2(reason.startsWith(QStringLiteral("%1 in the folder %2 ")
                                       .arg(HistoryCrypto::historyFileName, QFileInfo(file).absolutePath())),
                 qPrintable(reason));
        // The store's reason may or may not end in a full stop. One is added only where it is
        // missing, so a clause "x" is expected as "x. Sessions stay in this window" and a reason
        // "x." does not get two.
        QString failure = *history.loadFailure();
        if (!failure.endsWith(u'.'))
            failure += u'.';
        QVERIFY2(reason.contains(failure + QStringLiteral(" Sessions stay in this window")), qPrintable(reason));
        QVERIFY(reason.endsWith(u'.'));

        // The folder has to go first, since a file cannot be written at a path that a folder
        // occupies; the bytes are then written below.
        if (cause == u"folder")
            QVERIFY(QDir(file).removeRecursively());
        if (cause == u"no key")
            key.keychain().set(key.account(), *historyKey);
        else
            test::writeBytes(file, good);
        // Mending the cause changes nothing by itself here: the store tries the file again when
        // Retry is clicked.
        banner.retryButton()->click();
        test::settle(history);
        QCOMPARE(history.loadFailure(), std::nullopt);
        QVERIFY(banner.isHidden());
    }

    // A history its key cannot open (the keyring holds none, or another) is set aside from the banner: the file is
    // kept byte for byte, and the banner goes once saving works again, in the same run.
    void aFileItsKeyCannotOpenIsSetAsideFromTheBanner() {
        test::HistoryKeyFixture key;
        const QString file = key.path(HistoryCrypto::historyFileName);
        const QByteArray sealedElsewhere = test::sealed(key.crypto(), "[]").value(); // makes the key
        test::writeBytes(file, sealedElsewhere);
        // With the key gone after sealing, the file looks like one brought from another keyring:
        // its bytes are intact but nothing here can open it.
        key.keychain().remove(key.account());
        const QTemporaryDir settingsFolder;
        Settings settings(settingsFolder.filePath(QStringLiteral("s.conf")));
        DictationHistoryStore history(key.crypto(), settings);
        history.load();
        test::settle(history);
        SavingPausedBanner banner({{&history.document(), QStringLiteral("your saved notes"), QStringLiteral("Sessions"),
                                    QStringLiteral("Your latest session")}});
        // Set Aside is offered on top of the explanation in this case, where the file is intact
        // and its key is absent.
        QVERIFY(!banner.setAsideButton()->isHidden());
        const QString reason = banner.reason()->text();
        QVERIFY2(reason.contains(QStringLiteral("The key that sealed dictationHistory.enc is not in your keyring; it "
                                                "may come from another computer or an earlier keyring.")) &&
                     reason.contains(QStringLiteral("Set Aside keeps the file untouched")),
                 qPrintable(reason));
        // Gives the store something to save while its file is still closed to it. Setting the file
        // aside must then let this item through, which the empty saveFailure() below confirms.
        history.insert(DictationHistoryItem{QUuid::createUuid(),
                                            QStringLiteral("Typed here"),
                                            QStringLiteral("Typed"),
                                            {},
                                            QDateTime::currentDateTimeUtc(),
                                            QDateTime::currentDateTimeUtc(),
                                            {},
                                            {},
                                            {}});
        test::settle(history); // the save tried the file once more, in vain
        // The failed save must not take the way out away: the button can still be clicked.
        QVERIFY(banner.setAsideButton()->isEnabled());

        banner.setAsideButton()->click();
        test::settle(history);
        QCOMPARE(history.loadFailure(), std::nullopt);
        QCOMPARE(history.saveFailure(), std::nullopt);
        QVERIFY(banner.isHidden());
        // The old file now has ".unreadable" added to its name and holds the same bytes, so it
        // could still be opened if its key came back.
        QCOMPARE(test::readBytes(file + QStringLiteral(".unreadable")), sealedElsewhere);
        QVERIFY(key.keychain().get(key.account()).has_value()); // a new key, made for what is saved next
    }
};

QTEST_MAIN(TestSavingPausedBanner)
#include "TestSavingPausedBanner.moc"
