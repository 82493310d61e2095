// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "medication/DrugLexiconCorrector.h"
#include "ondevice/LocalModelLoader.h"
#include "session/SessionStore.h"
#include "workspace/LocalTaggerModel.h"
#include "workspace/MedicationTagPass.h"

#include "support/QwenFixtureModel.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using test::QwenFixtureModel;

namespace {

const QList<QStringList> groups{{QStringLiteral("atorvastatin"), QStringLiteral("Lipitor")},
                                {QStringLiteral("Metformin")}};

const DrugMentionFinding dropped{QStringLiteral("Metformin"), DrugMentionIssue::dropped,
                                 QStringLiteral("\"Metformin\" was dictated.")};

// About one token a word.
QString dictation(int words) {
    return QStringLiteral("Lipitor 40 mg daily.") + QStringLiteral(" pain").repeated(words);
}

} // namespace

// The tag pass on the real local model: the loader loads a generated GGUF from the models folder, a session
// generates the whole reply on it, and the pass files the outcome.
class TestLocalTagPass : public QObject {
    Q_OBJECT

    QTemporaryDir m_fixtures;
    QByteArray m_gguf;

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
        QwenFixtureModel::Dimensions dimensions = QwenFixtureModel::tiny();
        dimensions.endOfTurnLogit = 30.0f;
        const QString path = m_fixtures.filePath(QStringLiteral("tiny.gguf"));
        QVERIFY(QwenFixtureModel::write(path, dimensions));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_gguf = file.readAll();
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
        QTest::newRow("dictation past the window")
            << m_gguf << 512 << 400 << false
            << QStringLiteral("Medication tag pass failed: ") + LocalTaggerModel::tooLongError().message;
        QTest::newRow("unreadable model file")
            << QByteArray("GGUF but not really") << 32768 << 20 << false
            << QStringLiteral(
                   "Medication tag pass failed: The local model could not be loaded. Download it again from Settings.");
        QTest::newRow("stopped") << m_gguf << 32768 << 20 << true << QStringLiteral("Medication tag pass stopped");
    }

    void onePassClearsTheTaggingFlag() {
        QFETCH(QByteArray, modelFile);
        QFETCH(int, contextTokens);
        QFETCH(int, words);
        QFETCH(bool, cancel);
        QFETCH(QString, line);

        QTemporaryDir models;
        Settings settings(models.filePath(QStringLiteral("settings.ini")));
        LocalModelSpec spec = LocalModelSpec::utilityModel(settings);
        spec.contextTokens = contextTokens;
        QVERIFY(QDir().mkpath(models.filePath(spec.repoFolder)));
        QFile file(models.filePath(spec.repoFolder + QStringLiteral("/model.gguf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(modelFile);
        file.close();

        LocalModelLoader loader(models.path());
        LocalTaggerModel model(loader, spec);
        SessionStore session(settings);
        const DrugLexiconCorrector corrector(groups, {});
        MedicationTagPass pass(session, model, corrector, [] { return groups; });
        const QUuid version = QUuid::createUuid();
        const QList<TaggedDrugMention> earlier{{QStringLiteral("Metformin"), TaggedMentionStatus::recognized, {}}};
        session.setMedicationCheck(version, MedicationCheckState{{dropped}, earlier, true});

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
        QCOMPARE(tagPassLines(session), QStringList{line});
    }
};

QTEST_GUILESS_MAIN(TestLocalTagPass)
#include "TestLocalTagPass.moc"
