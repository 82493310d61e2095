// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "session/SessionStore.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using Field = SessionStore::Field;

namespace {

/// Counts fieldChanged per field.
class FieldRecorder {
public:
    // The spy listens from construction on, so a test sets up its starting state first and then
    // creates the recorder; changes made earlier are not counted.
    explicit FieldRecorder(SessionStore& session) : m_spy(&session, &SessionStore::fieldChanged) {}
    // Walks the recorded calls and reads the first signal argument of each, which the spy keeps as
    // a QVariant. A field that never changed gives 0.
    int count(Field field) const {
        int n = 0;
        for (const QList<QVariant>& call : m_spy)
            n += call.at(0).value<Field>() == field ? 1 : 0;
        return n;
    }
    // Counts calls for whichever field, so a total of 0 shows that nothing notified, and a total
    // equal to one field's count shows that no other field did.
    int total() const { return int(m_spy.size()); }

private:
    QSignalSpy m_spy;
};

} // namespace

// Checks how the session state starts, when it reports a change, and what it writes to or reads
// from the settings. Each test builds a Settings on a new file and a SessionStore on top of it, so
// no state passes from one test to the next. Two kinds of setter are told apart: those that stay
// silent when given an equal value, and in-place changes that notify on each call. The later tests
// cover workflow tasks, the filtering and dismissal of intents, evidence searches and the
// numbering of repeated version titles.
class TestSessionStore : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object and removes its directory on destruction, so the settings
    // files of all tests disappear together.
    QTemporaryDir m_folder;
    // Number of the last file handed out; it is raised before use, so the first file is
    // settings-1.ini.
    int m_fileIndex = 0;

    // Gives a new path on each call. Data-driven tests run once per row, so each row starts from
    // an absent file too. Call it once per Settings and keep the result if the same file is needed
    // again.
    QString freshSettingsPath() { return m_folder.filePath(QStringLiteral("settings-%1.ini").arg(++m_fileIndex)); }

private Q_SLOTS:
    void newSessionShowsItsInitialState() {
        Settings settings(freshSettingsPath());
        // Const on purpose of reading: nothing below may change the session, so the values
        // compared are those set up by construction alone.
        const SessionStore session(settings);
        // The waveform starts full, with 48 equal samples, instead of growing from an empty list.
        // Code that pushes samples can count on that length from the start.
        QCOMPARE(session.waveformSamples(), QList<double>(48, 0.08));
        QCOMPARE(session.audioPipelineStatus(), QStringLiteral("Idle"));
        QCOMPARE(session.transcriptionStatus(), QStringLiteral("Parakeet provider not initialized"));
        QCOMPARE(session.parakeetModelStatus(), QStringLiteral("Not loaded"));
        QCOMPARE(session.enhancementStatus(), QStringLiteral("Idle"));
        QCOMPARE(session.diarizationStatus(), QStringLiteral("Idle"));
        QCOMPARE(session.intentPlan(), IntentPlan::unavailable(QStringLiteral("not resolved yet")));
        QCOMPARE(session.contextCartMaxCharacters(), 16000);
        QCOMPARE(session.selectedLocalModelId(), QStringLiteral("qwen3-4b-instruct-2507-4bit"));
        QCOMPARE(session.modelPrepState(), ModelPrepState::idle());
        QVERIFY(session.task(SessionStore::Workflow::enhance).isEmpty());
    }

    // The expected provider is carried as an int so that a failing row prints as a plain number.
    // Unknown ids and ids in the wrong case both read as bedrock, the same as an absent setting.
    void selectedProviderIsReadFromSettings_data() {
        QTest::addColumn<QString>("stored"); // "-" for nothing stored
        QTest::addColumn<int>("provider");
        QTest::newRow("nothing stored") << "-" << int(EnhanceProviderID::bedrock);
        QTest::newRow("unknown id") << "gpt-local" << int(EnhanceProviderID::bedrock);
        QTest::newRow("wrong case") << "MLX-LOCAL" << int(EnhanceProviderID::bedrock);
        QTest::newRow("cloud") << "cloud-openrouter" << int(EnhanceProviderID::cloud);
        QTest::newRow("mlx") << "mlx-local" << int(EnhanceProviderID::localModel);
    }

    void selectedProviderIsReadFromSettings() {
        QFETCH(QString, stored);
        QFETCH(int, provider);
        const QString path = freshSettingsPath();
        Settings settings(path);
        if (stored != QLatin1String("-"))
            settings.setValue(SettingsKeys::selectedEnhanceProviderId, stored);
        // Created after the row's value was stored, so it sees only writes caused by constructing
        // the session.
        QSignalSpy writes(&settings, &Settings::changed);
        const SessionStore session(settings);
        QCOMPARE(int(session.selectedEnhanceProviderId()), provider);
        QCOMPARE(writes.size(), 0);
        // Falling back must not repair the file: "gpt-local" reads as bedrock but stays stored as
        // "gpt-local", and an absent value stays absent instead of being filled with the default.
        QCOMPARE(settings.optionalString(SettingsKeys::selectedEnhanceProviderId),
                 stored == QLatin1String("-") ? std::nullopt : std::optional<QString>(stored));
    }

    void selectedProviderPersistsOnlyRealChanges() {
        Settings settings(freshSettingsPath());
        SessionStore session(settings);
        FieldRecorder fields(session);
        QSignalSpy writes(&settings, &Settings::changed);

        // With nothing stored the session already holds bedrock, so this assignment is no change:
        // it neither writes the setting nor notifies.
        session.setSelectedEnhanceProviderId(EnhanceProviderID::bedrock);
        QCOMPARE(writes.size(), 0);
        QCOMPARE(fields.total(), 0);

        // A real change does both, once each: one settings write with the provider's id text and
        // one notification for the field.
        session.setSelectedEnhanceProviderId(EnhanceProviderID::localModel);
        QCOMPARE(writes.size(), 1);
        QCOMPARE(fields.count(Field::selectedEnhanceProviderId), 1);
        QCOMPARE(settings.stringValue(SettingsKeys::selectedEnhanceProviderId), QStringLiteral("mlx-local"));

        // A second session on the same Settings must read back the id that the first one wrote,
        // which ties the writing and the reading of the id together.
        const SessionStore reopened(settings);
        QCOMPARE(reopened.selectedEnhanceProviderId(), EnhanceProviderID::localModel);
    }

    void equalAssignmentsNotifyNobody() {
        Settings settings(freshSettingsPath());
        SessionStore session(settings);
        // Kept in a variable because the id is random: building the version a second time would
        // give a different id and therefore a different value.
        const TranscriptVersion version{QUuid::createUuid(), QStringLiteral("Enhanced"),      QStringLiteral("Body"),
                                        std::nullopt,        QDateTime::currentDateTimeUtc(), std::nullopt};
        session.setTranscriptText(QStringLiteral("Knee pain"));
        session.setVersions({version});
        session.setPatient(PatientIdentity{QStringLiteral("A"), {}, {}, {}});
        session.setLlmModelPrep(ModelPrepState::preparing(0.5, QStringLiteral("Loading")));
        // Starts counting only after the values are in place, so the repeated assignments below
        // are measured on their own.
        FieldRecorder fields(session);

        session.setTranscriptText(QStringLiteral("Knee pain"));
        session.setVersions({version});
        session.setPatient(PatientIdentity{QStringLiteral("A"), {}, {}, {}});
        session.setLlmModelPrep(ModelPrepState::preparing(0.5, QStringLiteral("Loading")));
        // This field was not assigned above; "Idle" is its initial value, so equality with the
        // starting state counts as no change as well.
        session.setAudioPipelineStatus(QStringLiteral("Idle"));
        QCOMPARE(fields.total(), 0);

        // The id stays the same and only the body differs, so versions have to be compared by
        // content; comparing ids alone would miss this edit.
        TranscriptVersion edited = version;
        edited.body = QStringLiteral("Edited");
        session.setVersions({edited});
        // Only the progress differs here, from 0.5 to none, while the message stays "Loading".
        // That is enough to make the states unequal.
        session.setLlmModelPrep(ModelPrepState::preparing(std::nullopt, QStringLiteral("Loading")));
        QCOMPARE(fields.count(Field::versions), 1);
        QCOMPARE(fields.count(Field::llmModelPrep), 1);
    }

    // The counterpart to the equal assignments: these operations notify on each call without
    // looking at whether the value differs. Observers must therefore tolerate a notification that
    // brings nothing new.
    void inPlaceChangesAlwaysNotify() {
        Settings settings(freshSettingsPath());
        SessionStore session(settings);
        FieldRecorder fields(session);
        const QUuid id = QUuid::createUuid();
        // The same id with the same state twice gives two notifications, as the count of 2 below
        // requires.
        session.setMedicationCheck(id, MedicationCheckState{});
        session.setMedicationCheck(id, MedicationCheckState{});
        session.removeEvidenceSearch(id); // nothing there, still an in-place change
        session.setPdfImportCancel({});
        session.setPdfImportCancel({});
        // The list is already empty in a new session, and still one notification is expected.
        session.setSpeakerSegments({});
        QCOMPARE(fields.count(Field::medicationCheck), 2);
        QCOMPARE(fields.count(Field::evidenceSearches), 1);
        QCOMPARE(fields.count(Field::pdfImportCancel), 2);
        QCOMPARE(fields.count(Field::speakerSegments), 1);
    }

    // Of the two workflows used here, enhance changes silently while recipient notifies, and
    // recipient compares task handles to leave out repeated assignments.
    void onlyTheRecipientTaskIsObserved() {
        Settings settings(freshSettingsPath());
        SessionStore session(settings);
        FieldRecorder fields(session);
        const Task enhance = Task::start();
        session.setTask(SessionStore::Workflow::enhance, enhance);
        QCOMPARE(fields.total(), 0);
        QCOMPARE(session.task(SessionStore::Workflow::enhance), enhance);

        const Task recipient = Task::start();
        session.setTask(SessionStore::Workflow::recipient, recipient);
        session.setTask(SessionStore::Workflow::recipient, recipient); // same handle
        QCOMPARE(fields.count(Field::recipientTask), 1);
        // A second started task is a different handle even though nothing else sets it apart, so
        // the count goes from 1 to 2.
        session.setTask(SessionStore::Workflow::recipient, Task::start()); // another handle
        QCOMPARE(fields.count(Field::recipientTask), 2);

        // The local handle and the one held by the session share their cancellation state:
        // cancelling through the session shows up in `enhance`, and the session's slot is emptied
        // at the same time.
        session.cancelTask(SessionStore::Workflow::enhance);
        QVERIFY(enhance.isCancelled());
        QVERIFY(session.task(SessionStore::Workflow::enhance).isEmpty());
    }

    void visibleIntentsFilterStatusActionAndDismissal() {
        Settings settings(freshSettingsPath());
        SessionStore session(settings);
        QSet<QString> enabled{QStringLiteral("referral")};
        // The lookup holds the set by reference, so a later insert into `enabled` changes its
        // answers without the lookup being set again.
        session.setActionLookup([&enabled](const QString& id) { return enabled.contains(id); });

        const auto intent = [](const QString& kind, IntentStatus status) {
            return DetectedIntent{QUuid::createUuid(), kind, status, QStringLiteral("evidence"), std::nullopt};
        };
        const DetectedIntent referral = intent(QStringLiteral("referral"), IntentStatus::willDo);
        // Same kind and status as `referral` but with an id of its own, which shows below that
        // intents are not merged by kind.
        const DetectedIntent secondReferral = intent(QStringLiteral("referral"), IntentStatus::willDo);
        const DetectedIntent done = intent(QStringLiteral("referral"), IntentStatus::alreadyDone);
        const DetectedIntent other = intent(QStringLiteral("other"), IntentStatus::willDo);
        const DetectedIntent followUp = intent(QStringLiteral("follow-up"), IntentStatus::willDo);
        QVERIFY(session.visibleIntents().isEmpty());

        session.setDetectedIntents({referral, done, other, followUp, secondReferral});
        // `done` falls out by its status, `other` and `followUp` because the lookup does not know
        // their kinds. The remaining two keep the order in which they were detected.
        QCOMPARE(session.visibleIntents(), (QList<DetectedIntent>{referral, secondReferral}));

        // The intents are not set again after this, so the filter has to ask the lookup each time
        // the visible list is read. `followUp` appears at its original place between the two
        // referrals.
        enabled.insert(QStringLiteral("follow-up"));
        QCOMPARE(session.visibleIntents(), (QList<DetectedIntent>{referral, followUp, secondReferral}));

        // Dismissal goes by id: the first referral disappears while the second one of the same
        // kind stays.
        session.setDismissedIntentIds({referral.id});
        QCOMPARE(session.visibleIntents(), (QList<DetectedIntent>{followUp, secondReferral}));
    }

    // Intents are named by their place in a list of five made up for the row.
    void dismissingIntentsAddsToThoseDismissed_data() {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("dismissed");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<int>("notifications");
        // Two ids are added in one call, yet only one notification is expected: it stands for the
        // call, not for each id.
        QTest::newRow("new ids join the earlier ones") << QList<int>{0} << QList<int>{1, 2} << QList<int>{0, 1, 2} << 1;
        QTest::newRow("an id named twice is kept once") << QList<int>{} << QList<int>{3, 3} << QList<int>{3} << 1;
        QTest::newRow("some already dismissed") << QList<int>{0, 1} << QList<int>{1, 4} << QList<int>{0, 1, 4} << 1;
        // The ids are named in another order than before, which does not matter for a set; as
        // nothing is added, nobody is notified.
        QTest::newRow("all dismissed already") << QList<int>{0, 1} << QList<int>{1, 0} << QList<int>{0, 1} << 0;
        QTest::newRow("none to dismiss") << QList<int>{2} << QList<int>{} << QList<int>{2} << 0;
    }
    void dismissingIntentsAddsToThoseDismissed() {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, dismissed);
        QFETCH(QList<int>, after);
        QFETCH(int, notifications);
        QList<QUuid> ids;
        // The rows name places 0 to 4, so five ids are enough; a row with a higher place would
        // need more.
        for (int i = 0; i < 5; ++i)
            ids.append(QUuid::createUuid());
        const auto setOf = [&ids](const QList<int>& places) {
            QSet<QUuid> out;
            for (int place : places)
                out.insert(ids.at(place));
            return out;
        };
        Settings settings(freshSettingsPath());
        SessionStore session(settings);
        // The earlier dismissals are set before the recorder exists, so their own notification is
        // not counted.
        session.setDismissedIntentIds(setOf(before));
        FieldRecorder fields(session);

        QList<QUuid> named;
        for (int place : dismissed)
            named.append(ids.at(place));
        session.dismissIntents(named);

        QCOMPARE(session.dismissedIntentIds(), setOf(after));
        QCOMPARE(fields.count(Field::dismissedIntentIds), notifications);
        // Together with the line above, this shows that dismissing touches no other field.
        QCOMPARE(fields.total(), notifications);
    }

    void evidenceSearchIsKeptPerIntent() {
        Settings settings(freshSettingsPath());
        SessionStore session(settings);
        const QUuid searched = QUuid::createUuid();
        // The failed state carries its message, and the comparison below includes it, so the
        // reason for the failure must survive storing.
        session.setEvidenceSearch(searched, EvidenceSearchState::failed(QStringLiteral("limit reached")));
        QCOMPARE(session.evidenceSearch(searched),
                 std::optional<EvidenceSearchState>(EvidenceSearchState::failed(QStringLiteral("limit reached"))));
        // An id that was never searched gives an empty optional, not a default state.
        QVERIFY(!session.evidenceSearch(QUuid::createUuid()));
        session.removeEvidenceSearch(searched);
        QVERIFY(!session.evidenceSearch(searched));
    }

    // The first use of a title keeps it unchanged; later uses get a number starting at 2.
    // Numbering is per title, so "Letter" in between does not affect it.
    void aRepeatedVersionTitleIsNumbered() {
        Settings settings(freshSettingsPath());
        SessionStore session(settings);
        // Returns the title as the session stored it, which may differ from the one passed in.
        const auto append = [&session](const QString& title) {
            session.appendVersion(TranscriptVersion{QUuid::createUuid(), title, QStringLiteral("body"), {}, {}, {}});
            return session.versions().last().title;
        };
        QCOMPARE(append(QStringLiteral("Clinical note")), QStringLiteral("Clinical note"));
        QCOMPARE(append(QStringLiteral("Letter")), QStringLiteral("Letter"));
        QCOMPARE(append(QStringLiteral("Clinical note")), QStringLiteral("Clinical note 2"));
        QCOMPARE(append(QStringLiteral("Clinical note")), QStringLiteral("Clinical note 3"));
        // A number freed by a deleted version is taken again.
        QList<TranscriptVersion> kept = session.versions();
        // The list holds "Clinical note", "Letter", "Clinical note 2" and "Clinical note 3", so
        // index 2 is the one numbered 2. With 3 still in use the next title becomes 2, so the
        // number is the lowest free one and not the highest plus one.
        kept.removeAt(2);
        session.setVersions(kept);
        QCOMPARE(append(QStringLiteral("Clinical note")), QStringLiteral("Clinical note 2"));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSessionStore)
#include "TestSessionStore.moc"
