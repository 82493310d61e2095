// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "session/SessionStore.h"
#include "workspace/WorkspaceRelays.h"

#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace vantrel;

// Checks that progress and partial text sent through WorkspaceRelays, from a worker thread or from
// the test's own, reach the SessionStore later, on the test's thread and in the order they were
// sent. It also checks that a report whose workflow is not running leaves the store as it was. The
// tests share one pattern: put a fresh session in the state under test, send reports, let the
// event loop run them with settle(), and only then read the store.
class TestWorkspaceRelays : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reportsApplyInOrderFromAnyThread();
    void lateReportsAreDropped_data();
    void lateReportsAreDropped();
    void labelledProgress();
};

namespace {

struct Fixture {
    // The order of these members matters: the settings file lies in this folder and the session is
    // built on the settings. They are destroyed in reverse, so the folder goes last.
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.ini"))};
    SessionStore session{settings};
};

/// Sends `text` through one of the guarded relays of lateReportsAreDropped.
void report(SessionStore& session, int relay, const QString& text) {
    switch (relay) {
    case 0: WorkspaceRelays::enhancePartialText(session, text); break;
    case 1: WorkspaceRelays::commandPartialText(session, text); break;
    case 2: WorkspaceRelays::speechModelProgress(session, 0.4, text); break;
    case 3: WorkspaceRelays::localModelProgress(session, 0.4, text); break;
    }
}

/// Lets every queued relay run.
void settle() {
    // The wait has to process events, because the relays are queued to this thread; a plain sleep
    // would leave them pending and the checks would see the old values.
    QTest::qWait(10);
}

} // namespace

void TestWorkspaceRelays::reportsApplyInOrderFromAnyThread() {
    Fixture f;
    f.session.setIsEnhancing(true);
    // Joining at once blocks this thread's event loop until all the reports are queued, so the
    // check that nothing has been applied yet cannot race with them.
    std::thread([&] {
        for (int i = 1; i <= 50; ++i)
            WorkspaceRelays::enhancePartialText(f.session, QStringLiteral("Assessment — part ") + QString::number(i));
        WorkspaceRelays::privacyProgress(f.session, QStringLiteral("Receiving response…"));
    }).join();
    QVERIFY(!f.session.enhanceStreamingText().has_value()); // nothing applied on the reporting thread
    settle();
    // The last of the fifty reports wins, which shows the order was kept. The em dash sent arrives
    // as a hyphen, while the ellipsis of the privacy status arrives unchanged.
    QCOMPARE(f.session.enhanceStreamingText(), std::optional<QString>(QStringLiteral("Assessment - part 50")));
    QCOMPARE(f.session.privacyPipelineStatus(), std::optional<QString>(QStringLiteral("Receiving response…")));

    // The run's clean-up relays come after every report it started before them.
    WorkspaceRelays::enhancePartialText(f.session, QStringLiteral("late"));
    // The session still counts as enhancing, so "late" is not dropped as stale; it goes only
    // because this clearing is applied after it.
    WorkspaceRelays::clearStreamingText(f.session);
    WorkspaceRelays::clearPrivacyProgress(f.session);
    settle();
    QVERIFY(!f.session.enhanceStreamingText().has_value());
    QVERIFY(!f.session.privacyPipelineStatus().has_value());
}

void TestWorkspaceRelays::lateReportsAreDropped_data() {
    QTest::addColumn<int>("relay");
    QTest::newRow("enhance partial text after the run") << 0;
    QTest::newRow("command partial text after the command") << 1;
    QTest::newRow("speech model progress after ready") << 2;
    QTest::newRow("local model progress after failure") << 3;
}

void TestWorkspaceRelays::lateReportsAreDropped() {
    QFETCH(int, relay);
    Fixture f;
    // Nothing is running in this state: no enhance, no command, one model ready and the other
    // failed. Whichever relay the row picks, its report must change none of the three fields.
    f.session.setEnhanceStreamingText(QStringLiteral("final note"));
    f.session.setModelPrepState(ModelPrepState::ready());
    f.session.setLlmModelPrep(ModelPrepState::failed(QStringLiteral("offline")));
    report(f.session, relay, QStringLiteral("stale"));
    settle();
    QCOMPARE(f.session.enhanceStreamingText(), std::optional<QString>(QStringLiteral("final note")));
    QCOMPARE(f.session.modelPrepState(), ModelPrepState::ready());
    QCOMPARE(f.session.llmModelPrep(), ModelPrepState::failed(QStringLiteral("offline")));

    // While the workflow runs, the same report applies.
    f.session.setIsEnhancing(true);
    f.session.setIsRunningCommand(true);
    f.session.setModelPrepState(ModelPrepState::preparing(std::nullopt, QStringLiteral("Preparing")));
    f.session.setLlmModelPrep(ModelPrepState::preparing(std::nullopt, QStringLiteral("Preparing")));
    report(f.session, relay, QStringLiteral("live"));
    settle();
    // Relays 0 and 1 share the streaming text, and 2 and 3 have a field each. For relay 2 only
    // modelPrepState becomes 0.4 with "live"; the text stays "final note".
    const bool streamed = relay < 2;
    QCOMPARE(f.session.enhanceStreamingText() == std::optional<QString>(QStringLiteral("live")), streamed);
    QCOMPARE(f.session.modelPrepState() == ModelPrepState::preparing(0.4, QStringLiteral("live")), relay == 2);
    QCOMPARE(f.session.llmModelPrep() == ModelPrepState::preparing(0.4, QStringLiteral("live")), relay == 3);
}

void TestWorkspaceRelays::labelledProgress() {
    Fixture f;
    WorkspaceRelays::actionDetectionProgress(f.session, std::nullopt, QStringLiteral("Loading model"));
    settle();
    QCOMPARE(f.session.privacyPipelineStatus(), std::optional<QString>(QStringLiteral("Action detection · Loading model")));
    // Writes the same status field as the report before it and so replaces it. The fraction 0.5
    // does not show in the text.
    WorkspaceRelays::referralReadingProgress(f.session, 0.5, QStringLiteral("Reading"));
    settle();
    QCOMPARE(f.session.privacyPipelineStatus(),
             std::optional<QString>(QStringLiteral("Reading referral (on-device) · Reading")));
}

QTEST_GUILESS_MAIN(TestWorkspaceRelays)
#include "TestWorkspaceRelays.moc"
