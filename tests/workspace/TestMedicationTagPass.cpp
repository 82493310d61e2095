// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "medication/DrugLexiconCorrector.h"
#include "session/SessionStore.h"
#include "workspace/MedicationTagPass.h"
#include "workspace/ScriptedTaggerModel.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Runs a medication tag pass against a scripted model and checks what it leaves in the session:
// the tags, the running flag and the debug lines. A test starts a pass for m_version, then answers
// the model by hand or cancels the task, and reads the result back from the session's medication
// check. init renews the settings, session, pass and version before each test and files a check
// that is already marked as tagging. The model and the corrector stay the same for the whole run.
const QList<QStringList> groups{{QStringLiteral("atorvastatin"), QStringLiteral("Lipitor")},
                                {QStringLiteral("Metformin")}};

// Stands for the result of an earlier cross-check. Tagging writes to the same entry, so the tests
// compare this finding afterwards to show that it was left alone.
const DrugMentionFinding dropped{QStringLiteral("Metformin"), DrugMentionIssue::dropped,
                                 QStringLiteral("\"Metformin\" was dictated.")};

} // namespace

class TestMedicationTagPass : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    ScriptedTaggerModel m_model;
    const DrugLexiconCorrector m_corrector{groups, {}};
    std::unique_ptr<MedicationTagPass> m_pass;
    QUuid m_version;

    // Picks the pass's own lines out of the log by their prefix, so other events do not disturb
    // the comparisons, while a second line from the pass would fail them.
    QStringList tagPassLines() const {
        QStringList lines;
        for (const DebugEvent& event : m_session->debugEvents())
            if (event.message.startsWith(QStringLiteral("Medication tag pass")))
                lines.append(event.message);
        return lines;
    }

private Q_SLOTS:
    void init() {
        m_settings = std::make_unique<Settings>(
            m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")));
        m_session = std::make_unique<SessionStore>(*m_settings);
        m_pass = std::make_unique<MedicationTagPass>(*m_session, m_model, m_corrector, [] { return groups; });
        m_version = QUuid::createUuid();
        // The entry has to exist before the pass starts: a successful pass whose entry is gone
        // files nothing.
        m_session->setMedicationCheck(m_version, MedicationCheckState{{dropped}, {}, true});
        // The model outlives the single test, so requests of the previous one would spoil the
        // count of 1 below.
        m_model.requests.clear();
    }

    // "Lipitor" comes back as recognized. "zapvexor" comes back as garbled and resembles nothing
    // in the two groups, so it is filed as uncertain with no replacement name; the log then counts
    // 2 mentions, 1 of them uncertain.
    void successFilesTheTagsBesideTheFindings() {
        const Task task = m_pass->start(m_version, QStringLiteral("lipitor 40 mg and zapvexor 10 mg"));
        QVERIFY(task.isRunning());
        QCOMPARE(m_model.requests.size(), 1);
        m_model.answer(QStringLiteral("Lipitor\trecognized\nzapvexor\tgarbled"));
        // The task ends within answer(), without a turn of the event loop, so the session can be
        // read straight away.
        QVERIFY(!task.isRunning());
        const MedicationCheckState check = m_session->medicationCheck().value(m_version);
        QCOMPARE(check.findings, QList<DrugMentionFinding>{dropped});
        QCOMPARE(check.tags,
                 (QList<TaggedDrugMention>{{QStringLiteral("Lipitor"), TaggedMentionStatus::recognized, {}},
                                           {QStringLiteral("zapvexor"), TaggedMentionStatus::uncertain, {}}}));
        QVERIFY(!check.isTagging);
        QCOMPARE(tagPassLines(), QStringList{QStringLiteral("Medication tag pass: 2 mention(s), 1 uncertain")});
    }

    // An empty reply is a valid answer with no mentions, not a failure, and is still logged with
    // its zero counts. The returned task is dropped here, which does not stop the pass.
    void dictationWithoutDrugsReportsNone() {
        m_pass->start(m_version, QStringLiteral("Chest clear."));
        m_model.answer(QString());
        QVERIFY(m_session->medicationCheck().value(m_version).tags.isEmpty());
        QCOMPARE(tagPassLines(), QStringList{QStringLiteral("Medication tag pass: 0 mention(s), 0 uncertain")});
    }

    void outcomesOfAPassWhoseEntryWasRemoved_data() {
        QTest::addColumn<int>("outcome"); // 0 success, 1 failure
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("success writes and logs nothing") << 0 << QStringList{};
        QTest::newRow("failure is still logged")
            << 1 << QStringList{QStringLiteral("Medication tag pass failed: The local model could not be loaded.")};
    }
    void outcomesOfAPassWhoseEntryWasRemoved() {
        QFETCH(int, outcome);
        QFETCH(QStringList, lines);
        m_pass->start(m_version, QStringLiteral("lipitor 40 mg"));
        // Replaces the whole map with an empty one while the model still owes its answer.
        m_session->setMedicationCheck(QHash<QUuid, MedicationCheckState>{});
        if (outcome == 0)
            m_model.answer(QStringLiteral("Lipitor\trecognized"));
        else
            m_model.answer(Error::failure(QStringLiteral("The local model could not be loaded.")));
        // A late answer must not bring the removed entry back, whether it succeeds or fails.
        QVERIFY(m_session->medicationCheck().isEmpty());
        QCOMPARE(tagPassLines(), lines);
    }

    void failureAndStopClearOnlyTheTaggingFlag_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("line");
        QTest::newRow("failure") << false
                                 << QStringLiteral("Medication tag pass failed: The local model could not be loaded.");
        QTest::newRow("stopped") << true << QStringLiteral("Medication tag pass stopped");
    }
    void failureAndStopClearOnlyTheTaggingFlag() {
        QFETCH(bool, cancel);
        QFETCH(QString, line);
        // These tags come from a pass before this one. They must survive when the new pass brings
        // none.
        const QList<TaggedDrugMention> earlier{{QStringLiteral("Metformin"), TaggedMentionStatus::recognized, {}}};
        m_session->setMedicationCheck(m_version, MedicationCheckState{{dropped}, earlier, true});
        const Task task = m_pass->start(m_version, QStringLiteral("metformin"));
        if (cancel) {
            task.cancel();
            // Runs the event loop until the model has let go of its request, so the state is
            // compared after the cancellation has gone through.
            QTRY_VERIFY(!m_model.pending);
        } else {
            m_model.answer(Error::failure(QStringLiteral("The local model could not be loaded.")));
        }
        // Compares the whole state: findings and earlier tags are unchanged and just the flag has
        // gone from true to false.
        QCOMPARE(m_session->medicationCheck().value(m_version), (MedicationCheckState{{dropped}, earlier, false}));
        QCOMPARE(tagPassLines(), QStringList{line});
    }
};

QTEST_GUILESS_MAIN(TestMedicationTagPass)
#include "TestMedicationTagPass.moc"
