// SPDX-License-Identifier: GPL-3.0-or-later
// Intent detection on the real local runtime: a generated GGUF in the models folder, loaded by the shared
// loader, one greedy reply read by the extraction's parser.
#include "actions/BuiltInActions.h"
#include "core/Settings.h"
#include "support/QwenFixtureModel.h"
#include "workspace/IntentDetectionRun.h"
#include "workspace/LocalIntentModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using test::QwenFixtureModel;

// Runs LocalIntentModel against a tiny generated model file and checks what reaches the
// extraction's parser and the caller. initTestCase writes the file once into the folder the spec
// names, and both tests then load it through a loader of their own. The detect helper turns the
// callback interface into a plain return value by waiting on the event loop.
class TestLocalIntentModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_models;
    // Built in initTestCase because its path lies in the temporary folder; the spec is then
    // derived from it.
    std::unique_ptr<Settings> m_settings;
    LocalModelSpec m_spec;

    // Starts one detection and waits up to 60 seconds for the answer. An empty optional means that
    // no answer came, so callers check that before they look at the result inside.
    std::optional<Result<QList<DetectedIntent>>> detect(LocalIntentModel& model, const IntentExtraction& extraction,
                                                        bool cancelled, int* progressReports) {
        CancelToken token;
        // Cancelled before the call starts, so the model sees a token that is already cancelled
        // and no timing is involved.
        if (cancelled)
            token.cancel();
        std::optional<Result<QList<DetectedIntent>>> outcome;
        model.detect(
            QStringLiteral("I'll refer her to endocrinology."), extraction,
            [progressReports](std::optional<double>, const QString&) { ++*progressReports; }, token,
            [&outcome](Result<QList<DetectedIntent>> result) { outcome = std::move(result); });
        (void)QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 60'000);
        return outcome;
    }

private Q_SLOTS:
    void initTestCase() {
        m_settings = std::make_unique<Settings>(m_models.filePath(QStringLiteral("settings.ini")));
        m_spec = LocalModelSpec::utilityModel(*m_settings);
        // The model folder has to exist before the fixture writes model.gguf into it.
        QVERIFY(QDir().mkpath(m_models.filePath(m_spec.repoFolder)));
        // Ends its turn at once when greedy: the reply is empty.
        QwenFixtureModel::Dimensions dimensions = QwenFixtureModel::tiny();
        dimensions.endOfTurnLogit = 30.0f;
        QVERIFY(
            QwenFixtureModel::write(m_models.filePath(m_spec.repoFolder + QStringLiteral("/model.gguf")), dimensions));
    }

    // The reader gets the cleaned reply and the text as it was given; a model on disk reports no progress,
    // and an empty reply is the parser's malformed-JSON failure.
    void theReplyGoesThroughTheExtractionsReader() {
        LocalModelLoader loader(m_models.path());
        LocalIntentModel model(loader, m_spec);
        QList<std::pair<QString, QString>> read;
        // Keeps the real system prompt but wraps the parser: the arguments are recorded, then
        // passed to the real parser, so both the input and the resulting failure can be checked.
        const IntentExtraction recording{IntentDetectionRun::extraction(builtInActions()).systemPrompt,
                                         [&read](const QString& reply, const QString& text) {
                                             read.append({reply, text});
                                             return IntentDetectionRun::extraction({}).parse(reply, text);
                                         }};
        int progressReports = 0;
        // The second run uses the same loader and model, so a detection must also work after an
        // earlier one has finished.
        for (int run = 0; run < 2; ++run) {
            const auto outcome = detect(model, recording, false, &progressReports);
            QVERIFY(outcome);
            QVERIFY(!outcome->ok());
            QCOMPARE(outcome->error().message, QStringLiteral("Intent detection returned malformed JSON: "));
        }
        // One entry per run shows that the parser is called exactly once for a reply, even when
        // the reply is empty.
        QCOMPARE(read,
                 (QList<std::pair<QString, QString>>{{QString(), QStringLiteral("I'll refer her to endocrinology.")},
                                                     {QString(), QStringLiteral("I'll refer her to endocrinology.")}}));
        QCOMPARE(progressReports, 0);
        QVERIFY(loader.isLoaded());
    }

    void aCancelledCallAnswersWithTheCancellation() {
        LocalModelLoader loader(m_models.path());
        LocalIntentModel model(loader, m_spec);
        // Counts parser calls. This parser would answer with success, so a cancelled call that
        // still reached it would show up as an ok outcome as well.
        int parsed = 0;
        const IntentExtraction counting{QStringLiteral("Find the actions."), [&parsed](const QString&, const QString&) {
                                            ++parsed;
                                            return Result<QList<DetectedIntent>>(QList<DetectedIntent>{});
                                        }};
        int progressReports = 0;
        const auto outcome = detect(model, counting, true, &progressReports);
        QVERIFY(outcome);
        QVERIFY(!outcome->ok());
        QVERIFY(outcome->error().isCancellation());
        QCOMPARE(parsed, 0);
    }
};

QTEST_GUILESS_MAIN(TestLocalIntentModel)
#include "TestLocalIntentModel.moc"
