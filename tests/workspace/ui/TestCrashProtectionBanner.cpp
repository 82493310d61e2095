// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "session/SessionStore.h"
#include "store/DictationHistoryStore.h"
#include "store/SessionRecoveryFile.h"
#include "support/HistoryKeyFixture.h"
#include "workspace/SessionRecovery.h"
#include "workspace/ui/CrashProtectionBanner.h"

#include <QLabel>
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

        // What a crash would lose follows the note while the notice shows.
        second.session.setTranscript(QStringLiteral("Typed in the second window."), 0);
        QTRY_VERIFY2(banner.reason()->text().contains(QStringLiteral("A crash now would lose this note.")),
                     qPrintable(banner.reason()->text()));

        first.reset(); // the other window closes: the next change takes the copy over
        second.session.setTranscript(QStringLiteral("Typed in the second window, later."), 0);
        QTRY_VERIFY_WITH_TIMEOUT(banner.isHidden(), 30000);
        second.file.finishWriting();
    }
};

QTEST_MAIN(TestCrashProtectionBanner)
#include "TestCrashProtectionBanner.moc"
