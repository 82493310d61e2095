// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestEnvironment.h"
#include "workspace/UpdaterViewModel.h"

#include <QSignalSpy>
#include <QTest>

#include <thread>

using namespace vantrel;

namespace {

// Drives UpdaterViewModel with a fake updater whose flag and check count the test controls. The
// model takes ownership of the fake, so the raw pointer kept by the test is valid only while the
// model lives. Flag changes travel by signal and reach the model through the event loop, and the
// model's own flag decides whether a check request is passed on.
class FakeUpdater final : public SoftwareUpdater {
public:
    bool canCheck = true;
    int checks = 0;
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { ++checks; }
    void set(bool value) {
        // The flag is stored before the signal goes out, so a receiver that asks back sees the new
        // value.
        canCheck = value;
        Q_EMIT canCheckForUpdatesChanged(value);
    }
};

} // namespace

class TestUpdaterViewModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void flagArrivesThroughTheEventLoopAndFollowsChanges() {
        auto updater = std::make_unique<FakeUpdater>();
        FakeUpdater* fake = updater.get();
        UpdaterViewModel model(std::move(updater));
        QSignalSpy spy(&model, &UpdaterViewModel::canCheckForUpdatesChanged);
        // The fake already allows checks, but the model starts at false until the event loop has
        // run.
        QVERIFY(!model.canCheckForUpdates());
        QTRY_VERIFY(model.canCheckForUpdates());

        std::thread other([fake] { fake->set(false); }); // the framework may report from any thread
        other.join();
        // Joining the thread delivers nothing: the model changes only once QTRY_VERIFY below runs
        // the event loop.
        QVERIFY(model.canCheckForUpdates());
        QTRY_VERIFY(!model.canCheckForUpdates());
        // One signal for the initial change to true and one for the change back to false.
        QCOMPARE(spy.count(), 2);

        model.checkForUpdates();
        // A request made while the flag is false must not reach the updater.
        QCOMPARE(fake->checks, 0);
        fake->set(true);
        QTRY_VERIFY(model.canCheckForUpdates());
        model.checkForUpdates();
        QCOMPARE(fake->checks, 1);
    }

    void defaultUpdaterNeverChecks() {
        UpdaterViewModel model;
        QCoreApplication::processEvents();
        QVERIFY(!model.canCheckForUpdates());
    }
};

QTEST_GUILESS_MAIN(TestUpdaterViewModel)
#include "TestUpdaterViewModel.moc"
