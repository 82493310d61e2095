// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/IntentDetector.h"
#include "core/Settings.h"
#include "session/SessionStore.h"
#include "support/TestEnvironment.h"
#include "workspace/IntentPlanRefresh.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace vantrel;
using Field = SessionStore::Field;

// Checks that refreshIntentPlan derives the session's plan from the selected enhance provider and
// the utility model probe. One session passes through three plans, and each step builds on the
// selection and probe answer left by the step before.
class TestIntentPlanRefresh : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;

private Q_SLOTS:
    void intentPlanFollowsTheBackEndAndTheModel() {
        Settings settings(m_folder.filePath(QStringLiteral("settings.ini")));
        SessionStore session(settings);
        QSignalSpy fields(&session, &SessionStore::fieldChanged);
        // Counts the intentPlan announcements alone, since other fields share the same signal.
        const auto planChanges = [&fields] {
            return int(std::count_if(fields.cbegin(), fields.cend(), [](const QList<QVariant>& call) {
                return call.at(0).value<Field>() == Field::intentPlan;
            }));
        };
        // The probe holds this flag by reference, so changing it later changes the answer without
        // a new probe.
        bool onDisk = false;
        session.setUtilityModelProbe([&onDisk] { return onDisk; });

        refreshIntentPlan(session);
        // Nothing changed since the first refresh, so the count must stay at 1.
        refreshIntentPlan(session);
        QCOMPARE(session.intentPlan(), IntentDetector::Plan::cloud()); // bedrock by default
        QCOMPARE(planChanges(), 1);

        session.setSelectedEnhanceProviderId(EnhanceProviderID::onDevice);
        refreshIntentPlan(session);
        QCOMPARE(session.intentPlan(), IntentDetector::Plan::offerModelDownload());

        onDisk = true;
        refreshIntentPlan(session);
        QCOMPARE(session.intentPlan(), IntentDetector::Plan::onDevice());
        // One announcement per plan: cloud, download offer, on-device.
        QCOMPARE(planChanges(), 3);
    }
};

QTEST_GUILESS_MAIN(TestIntentPlanRefresh)
#include "TestIntentPlanRefresh.moc"
