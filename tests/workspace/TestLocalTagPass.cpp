// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "enhance/EnhanceEstimator.h"
#include "enhance/EnhanceProviderRegistry.h"
#include "enhance/EnhanceRun.h"
#include "enhance/LocalEnhanceProvider.h"
#include "medication/DrugLexiconCorrector.h"
#include "ondevice/LocalModelLoader.h"
#include "prompts/PromptStore.h"
#include "session/SessionStore.h"
#include "support/PromptPresetFixture.h"
#include "support/QwenFixtureModel.h"
#include "support/TestEnvironment.h"
#include "workspace/DictationMedicationReview.h"
#include "workspace/LocalTaggerModel.h"
#include "workspace/MedicationTagPass.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace vantrel;
using test::QwenFixtureModel;

namespace {

// Exercises the medication tag pass on a tiny generated model, first by itself and then behind a
// local enhance. initTestCase generates the model file once and keeps its bytes, which the tests
// install into model folders of their own. The table-driven test files a check that is already
// marked as tagging, starts the pass and looks at how the flag, tags, findings and debug line come
// out. The second test lets EnhanceRun call the review and the pass through its neighbours.
const QList<QStringList> groups{{QStringLiteral("atorvastatin"), QStringLiteral("Lipitor")},
                                {QStringLiteral("Metformin")}};

// A finding filed before the pass starts; it must come through unchanged whatever the pass does.
const DrugMentionFinding dropped{QStringLiteral("Metformin"), DrugMentionIssue::dropped,
                                 QStringLiteral("\"Metformin\" was dictated.")};

// About one token a word.
QString dictation(int words) {
    // Four words of opening text come before the repeated ones, so dictation(20) has 24 words.
    return QStringLiteral("Lipitor 40 mg daily.") + QStringLiteral(" pain").repeated(words);
}

} // namespace

// The tag pass on the real local model: the loader loads a generated GGUF from the models folder, a session
// generates the whole reply on it, and the pass files the outcome.
class TestLocalTagPass : public QObject {
    Q_OBJECT

    QTemporaryDir m_fixtures;
    // Kept as bytes, so that a data row can carry either this model or a broken file in the same
    // column.
    QByteArray m_gguf;

    // Writes the model and reads it back. Empty bytes stand for a failure in either step, which
    // initTestCase checks for.
    static QByteArray writeModel(const QString& path, float endOfTurnLogit) {
        QwenFixtureModel::Dimensions dimensions = QwenFixtureModel::tiny();
        dimensions.endOfTurnLogit = endOfTurnLogit;
        if (!QwenFixtureModel::write(path, dimensions))
            return {};
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    /// `spec`'s folder under `models`, holding `gguf`.
    static bool install(const QTemporaryDir& models, const LocalModelSpec& spec, const QByteArray& gguf) {
        if (!QDir().mkpath(models.filePath(spec.repoFolder)))
            return false;
        QFile file(models.filePath(spec.repoFolder + QStringLiteral("/model.gguf")));
        // A short write counts as a failure too, since a truncated model would otherwise look like
        // a loading error later.
        return file.open(QIODevice::WriteOnly) && file.write(gguf) == gguf.size();
    }

    // Keeps the lines that begin with the pass's own prefix, so messages from loading or enhancing
    // do not disturb the comparison.
    QStringList tagPassLines(const SessionStore& session) const {
        QStringList lines;
        for (const DebugEvent& event : session.debugEvents())
            if (event.message.startsWith(QStringLiteral("Medication tag pass")))
                lines.append(event.message);
        return lines;
    }

private Q_SLOTS:
    void initTestCase() {
        // Ends its turn at once at the tagger's low temperature, so a reply is quick and empty.
        m_gguf = writeModel(m_fixtures.filePath(QStringLiteral("tiny.gguf")), 30.0f);
        QVERIFY(!m_gguf.isEmpty());
    }

    void onePassClearsTheTaggingFlag_data() {
        QTest::addColumn<QByteArray>("modelFile");
        QTest::addColumn<int>("contextTokens");
        QTest::addColumn<int>("words");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("line");
        QTest::newRow("reply") << m_gguf << 32768 << 20 << false
                               << QStringLiteral("Medication tag pass: 0 mention(s), 0 uncertain");
        // Past the system model's 4,096 tokens: the local model's own window holds it.
        QTest::newRow("dictation longer than the system model's window")
            << m_gguf << 32768 << 5000 << false << QStringLiteral("Medication tag pass: 0 mention(s), 0 uncertain");
        // At about one token a word, the dictation takes some 400 of the 512 tokens, which is too
        // much once the rest of the prompt and the reply need room. The pass must report this as a
        // failure.
        QTest::newRow("dictation past the window")
            << m_gguf << 512 << 400 << false
            << QStringLiteral("Medication tag pass failed: ") + LocalTaggerModel::tooLongError().message;
        // The bytes begin with the GGUF magic, so a look at the first four letters would accept
        // them; the failure has to come from actually loading the file.
        QTest::newRow("unreadable model file")
            << QByteArray("GGUF but not really") << 32768 << 20 << false
            << QStringLiteral(
                   "Medication tag pass failed: The local model could not be loaded: its file is damaged or not a GGUF "
                   "model. Remove the model's folder and choose the local back end again to download it.");
        QTest::newRow("stopped") << m_gguf << 32768 << 20 << true << QStringLiteral("Medication tag pass stopped");
    }

    void onePassClearsTheTaggingFlag() {
        QFETCH(QByteArray, modelFile);
        QFETCH(int, contextTokens);
        QFETCH(int, words);
        QFETCH(bool, cancel);
        // The expected line also decides which tags are expected: a colon right after the word
        // pass marks a reply, while the failed and stopped lines lack it.
        QFETCH(QString, line);

        // A folder per row, because the rows install different files under the same name.
        QTemporaryDir models;
        Settings settings(models.filePath(QStringLiteral("settings.ini")));
        LocalModelSpec spec = LocalModelSpec::utilityModel(settings);
        // Changed before the tagger model is built, since that is where the spec is handed over.
        spec.contextTokens = contextTokens;
        QVERIFY(install(models, spec, modelFile));

        LocalModelLoader loader(models.path());
        LocalTaggerModel model(loader, spec);
        SessionStore session(settings);
        const DrugLexiconCorrector corrector(groups, {});
        MedicationTagPass pass(session, model, corrector, [] { return groups; });
        const QUuid version = QUuid::createUuid();
        const QList<TaggedDrugMention> earlier{{QStringLiteral("Metformin"), TaggedMentionStatus::recognized, {}}};
        // The flag is already set here. Without it the wait below would end at once and prove
        // nothing about the pass clearing it.
        session.setMedicationCheck(version, MedicationCheckState{{dropped}, earlier, true});

        // The row's cancel follows directly, before the event loop has run again.
        const Task task = pass.start(version, dictation(words));
        if (cancel)
            task.cancel();
        // A cancelled task stops running at once; its answer comes after.
        QTRY_VERIFY_WITH_TIMEOUT(!session.medicationCheck().value(version).isTagging, 60'000);
        QVERIFY(!task.isRunning());

        const MedicationCheckState check = session.medicationCheck().value(version);
        QCOMPARE(check.findings, QList<DrugMentionFinding>{dropped});
        // A reply replaces the earlier tags (the model ends its turn at once: no mentions); a failure keeps them.
        QCOMPARE(check.tags,
                 line.startsWith(QStringLiteral("Medication tag pass: ")) ? QList<TaggedDrugMention>{} : earlier);
        // Exactly one line per pass, so a stopped pass must not also report a failure or a count.
        QCOMPARE(tagPassLines(session), QStringList{line});
    }

    // A local enhance through the real back end and loader, then the tag pass on the model that enhance
    // loaded: the new version gets its cross-check at once, and its tags with the flag cleared when the pass
    // ends. The note is written for the back end, since the random model's text would name no drug.
    void aLocalEnhanceIsCheckedThenTagged() {
        QTemporaryDir models;
        Settings settings(models.filePath(QStringLiteral("settings.ini")));
        // Shared by the enhance back end and the tagger, so both ask the loader for the same
        // model.
        const LocalModelSpec spec = LocalModelSpec::utilityModel(settings);
        QVERIFY(install(models, spec, m_gguf));
        LocalModelLoader loader(models.path());

        SessionStore session(settings);
        // Two drugs are dictated in forms that differ from the note: metoprolol split into three
        // words, and atorvastatin under its brand name.
        session.setTranscriptText(QStringLiteral("Started meta pro lol 25 mg daily, continue lipitor 40 mg."));
        session.setSelectedEnhanceProviderId(EnhanceProviderID::localModel);
        PromptStore prompts(settings, QStringList{});
        prompts.setItems({test::preset(QStringLiteral("note"), true)});
        EnhanceEstimator estimator(settings, nullptr);
        LocalEnhanceProvider::Dependencies local;
        local.loader = &loader;
        local.resolveSpec = [spec](const QString&) { return spec; };
        // Replaces the text generation alone; the model is still loaded through the real loader.
        local.generate = [](const LlamaModel&, const QString&, const QString&, const LlamaContext::Sampling&, int,
                            const LocalEnhanceProvider::PieceSink& onPiece, const std::atomic_bool*) -> Result<void> {
            onPiece(QStringLiteral("Started metoprolol 25 mg daily. Continue atorvastatin 40 mg. "));
            // The end-of-turn marker is part of the piece and must not show up in the version's
            // body. Aspirin was never dictated, so it is the drug the review has to find.
            onPiece(QStringLiteral("Aspirin 100 mg.<|im_end|>"));
            return {};
        };
        std::vector<std::unique_ptr<EnhanceProvider>> providers;
        providers.push_back(std::make_unique<LocalEnhanceProvider>(std::move(local)));
        EnhanceProviderRegistry registry(std::move(providers));
        LocalTaggerModel tagger(loader, spec);
        MedicationTagPass pass(session, tagger);
        EnhanceRun::Neighbours neighbours;
        neighbours.reviewMedications = &DictationMedicationReview::shared;
        // Hands the pass's task back to the run, which starts the pass for the new version's id.
        neighbours.tagMedications = [&pass](const QUuid& id, const QString& dictation) {
            return pass.start(id, dictation);
        };
        EnhanceRun run(session, registry, estimator, prompts, std::move(neighbours));

        // The state as the findings first arrive: the tag pass may already be over when the version is seen.
        std::optional<MedicationCheckState> firstFindings;
        // Keeps the first state that has findings and ignores later changes, so the end of the
        // pass cannot overwrite it.
        connect(&session, &SessionStore::fieldChanged, this, [&](SessionStore::Field field) {
            if (field != SessionStore::Field::medicationCheck || firstFindings)
                return;
            // Looks through all versions, since the id of the new one is not known here yet.
            for (const MedicationCheckState& state : session.medicationCheck())
                if (!state.findings.isEmpty())
                    firstFindings = state;
        });
        run.start();
        // Also ends on an error, so a failed enhance is reported with its message instead of
        // running into the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!session.versions().isEmpty() || session.enhanceError(), 60'000);
        QVERIFY2(!session.enhanceError(), qPrintable(session.enhanceError().value_or(QString())));
        const TranscriptVersion added = session.versions().last();
        QCOMPARE(added.body,
                 QStringLiteral("Started metoprolol 25 mg daily. Continue atorvastatin 40 mg. Aspirin 100 mg."));
        QVERIFY(firstFindings);
        const MedicationCheckState checked = *firstFindings;
        // The findings must arrive with the flag already set, so there is no moment at which the
        // version looks finished without its tags.
        QVERIFY(checked.isTagging);
        // One finding means that the split metoprolol and the brand name were both matched to the
        // note; aspirin alone is left over.
        QCOMPARE(checked.findings.size(), 1);
        QCOMPARE(checked.findings[0].name, QStringLiteral("aspirin"));
        QCOMPARE(checked.findings[0].issue, DrugMentionIssue::invented);

        QTRY_VERIFY_WITH_TIMEOUT(!session.medicationCheck().value(added.id).isTagging, 60'000);
        // The pass clears the flag and leaves the findings as they were. The tags are empty
        // because the tiny model ends its turn at once.
        QCOMPARE(session.medicationCheck().value(added.id), (MedicationCheckState{checked.findings, {}, false}));
        QCOMPARE(tagPassLines(session), QStringList{QStringLiteral("Medication tag pass: 0 mention(s), 0 uncertain")});
        // The session's medication task must be over as well, not just the flag on the version.
        QVERIFY(!session.task(SessionStore::Workflow::medication).isRunning());
    }
};

QTEST_GUILESS_MAIN(TestLocalTagPass)
#include "TestLocalTagPass.moc"
