// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "session/SessionStore.h"
#include "store/DictationHistoryStore.h"
#include "store/SecretCache.h"
#include "store/SessionRecoveryFile.h"
#include "support/HistoryKeyFixture.h"
#include "workspace/SessionRecovery.h"
#include "workspace/ui/CrashProtectionBanner.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace vantrel;

namespace {

/// One window's session with its recovery copy over the folder and key the test keeps.
struct Window {
    Window(const test::HistoryKeyFixture& key, const QString& settingsFile)
        : settings(settingsFile), history(key.crypto(), settings), session(settings), file(key.crypto()),
          recovery(session, file, history, SessionRecovery::Timing{50}) {
        session.setHistoryTarget(&history);
        QSignalSpy opened(&file, &SessionRecoveryFile::opened);
        recovery.start();
        if (!opened.wait(30000))
            QTest::qFail("the recovery copy was never read", __FILE__, __LINE__);
    }

    Settings settings;
    DictationHistoryStore history;
    SessionStore session;
    SessionRecoveryFile file;
    SessionRecovery recovery;
};

} // namespace

/// The Workbench's notice while crash protection is off: shown with its cause, what a crash would lose and the
/// step, following the note while shown, and gone once a copy is written again.
class TestCrashProtectionBanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theNoticeShowsWhileNoCopyIsKeptAndGoesWithTheCause() {
        test::HistoryKeyFixture key;
        auto first = std::make_unique<Window>(key, key.path(QStringLiteral("first.conf")));
        Window second(key, key.path(QStringLiteral("second.conf")));
        CrashProtectionBanner banner(second.recovery, second.session);
        banner.show();
        QVERIFY(banner.isVisible());
        QCOMPARE(banner.title()->text(), QStringLiteral("Crash protection is off"));
        const QString reason = banner.reason()->text();
        QVERIFY2(reason.contains(QStringLiteral("Close the other window")) &&
                     reason.contains(QStringLiteral("A crash now would lose nothing yet")),
                 qPrintable(reason));
        QVERIFY(banner.tryAgain()->isHidden()); // asking the keyring again would not help here

        // What a crash would lose follows the note while the notice shows.
        second.session.setTranscript(QStringLiteral("Typed in the second window."), 0);
        QTRY_VERIFY2(banner.reason()->text().contains(QStringLiteral("A crash now would lose this note.")),
                     qPrintable(banner.reason()->text()));

        first.reset(); // the other window closes: the next change takes the copy over
        second.session.setTranscript(QStringLiteral("Typed in the second window, later."), 0);
        QTRY_VERIFY_WITH_TIMEOUT(banner.isHidden(), 30000);
        second.file.finishWriting();
    }

    // A keyring that did not answer (its unlock prompt cancelled or ignored) is asked again from the notice's Try
    // Again, and the notice goes once the key comes and a copy is written.
    void tryAgainAsksTheKeyringThatDidNotAnswerOnceMore() {
        test::HistoryKeyFixture key;
        key.storeUserKey(QByteArray(32, 'k'));
        SecretCache::instance().storeDeclined(key.keychain().service(), key.account(),
                                              SecretCache::Declined::unanswered);
        Window window(key, key.path(QStringLiteral("window.conf")));
        CrashProtectionBanner banner(window.recovery, window.session);
        banner.show();
        window.session.setTranscript(QStringLiteral("Typed while the keyring asks."), 0);
        QTRY_VERIFY_WITH_TIMEOUT(window.recovery.protectionOff().has_value(), 30000);
        QVERIFY(banner.isVisible());
        QVERIFY2(banner.reason()->text().contains(QStringLiteral("Waiting for your keyring")),
                 qPrintable(banner.reason()->text()));
        QVERIFY(banner.tryAgain()->isVisible());

        QTest::mouseClick(banner.tryAgain(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(banner.isHidden(), 30000);
        window.file.finishWriting();
        QVERIFY(QFile::exists(key.path(SessionRecoveryFile::fileName)));
    }
};

QTEST_MAIN(TestCrashProtectionBanner)
#include "TestCrashProtectionBanner.moc"
