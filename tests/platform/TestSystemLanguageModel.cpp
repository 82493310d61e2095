// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/GenerationSchema.h"
#include "platform/LanguageModelSession.h"
#include "platform/LlamaModel.h"
#include "platform/SystemLanguageModel.h"
#include "support/QwenFixtureModel.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using test::QwenFixtureModel;

// Runs language model sessions on a tiny generated model and checks context overflow,
// schema-guided replies, an unavailable model and cancellation. The model is written and loaded
// once, then shared by the tests. Each test asks systemModel for a model whose hooks read the
// availability set in this fixture and count requests for weights; init resets both before every
// run. The reply comes through a callback, which wait turns into a return value by running the
// event loop until it arrives.
class TestSystemLanguageModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir, so this reference is released before the directory that holds the
    // model file is removed.
    std::shared_ptr<const LlamaModel> m_model;
    SystemLanguageModel::Availability m_availability;
    int m_acquired = 0;

    SystemLanguageModel systemModel() {
        SystemLanguageModel::Weights weights;
        // Reads the member when called, so a test can change the availability up to that moment.
        weights.availability = [this] { return m_availability; };
        weights.acquire = [this](QObject* context, const CancelToken&, SystemLanguageModel::WeightsDone done) {
            ++m_acquired;
            // The answer is posted, not given inside acquire. The lambda holds its own shared
            // pointer, so the pending call keeps the model alive.
            postTo(context, [model = m_model, done] { done(model); });
        };
        return SystemLanguageModel(std::move(weights));
    }

    // Hands `start` a callback that stores the result, then processes events until it is filled or
    // timeoutMs has passed. A timeout becomes a `failed` error, so a test expecting text or
    // another error kind fails instead of hanging.
    GenerationResult wait(const std::function<void(LanguageModelSession::Done)>& start, int timeoutMs = 60'000) {
        std::optional<GenerationResult> result;
        start([&](GenerationResult r) { result = std::move(r); });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, timeoutMs))
            return GenerationError{GenerationError::Kind::failed, QStringLiteral("timed out"), {}};
        return *result;
    }

    static QString words(int count) { return QStringLiteral(" pain").repeated(count); }

private Q_SLOTS:
    // QtTest runs this once before the tests and skips them all if a check here fails, so they can
    // use m_model without testing it for null.
    void initTestCase() {
        const QString path = m_dir.filePath(QStringLiteral("tiny.gguf"));
        QVERIFY(QwenFixtureModel::write(path, QwenFixtureModel::tiny()));
        auto model = LlamaModel::load(path);
        QVERIFY(model);
        m_model = model.value();
    }

    void init() {
        // A default Availability lets generation go ahead; only the test for an unavailable model
        // sets a reason.
        m_availability = {};
        m_acquired = 0;
    }

    void overflowIsATypedError_data() {
        QTest::addColumn<int>("promptWords");
        QTest::addColumn<QString>("description");
        // Past 4,096 with the reply's 256 tokens: refused before generating.
        QTest::newRow("prompt and reserve") << 3900 << QStringLiteral("kept for the reply");
    }

    void overflowIsATypedError() {
        QFETCH(int, promptWords);
        QFETCH(QString, description);
        QObject context;
        GenerationOptions options;
        options.seed = 9;
        GenerationResult result = wait([&](auto done) {
            // The model and session are temporaries that end with this statement, while wait goes
            // on for the reply, so a pending request has to live without them. `context` outlasts
            // the wait.
            systemModel().session({}).respond(words(promptWords), options, &context, CancelToken(), done);
        });
        const GenerationError* error = std::get_if<GenerationError>(&result);
        QVERIFY(error);
        QCOMPARE(error->kind, GenerationError::Kind::exceededContextWindowSize);
        // The kind alone does not show why the request was refused. At one token a word, 3900 +
        // 256 = 4156 passes 4,096 only because of the reply's share, and the description has to
        // say so.
        QVERIFY2(error->debugDescription.contains(description), qPrintable(error->debugDescription));
    }

    void guidedRepliesAlwaysParseIntoTheSchema_data() {
        QTest::addColumn<uint32_t>("seed");
        for (uint32_t seed : {1u, 2u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    // The random model has no idea of JSON: only the grammar can make the reply parse.
    void guidedRepliesAlwaysParseIntoTheSchema() {
        QFETCH(uint32_t, seed);
        // One property for each kind of value, with limits on the string and the array so that the
        // checks below have bounds to test.
        const GenerationSchema schema = GenerationSchema::object({
            {QStringLiteral("severity"), GenerationSchema::choice({QStringLiteral("mild"), QStringLiteral("severe")})},
            {QStringLiteral("count"), GenerationSchema::integer()},
            {QStringLiteral("flagged"), GenerationSchema::boolean()},
            {QStringLiteral("note"), GenerationSchema::string(4)},
            {QStringLiteral("tags"), GenerationSchema::array(GenerationSchema::string(2), 2)},
        });
        QObject context;
        GenerationOptions options;
        // Sampling at this temperature lets the two seeds lead to different replies, while each
        // seed stays fixed from run to run.
        options.temperature = 1.0;
        options.seed = seed;
        GenerationResult result = wait(
            [&](auto done) {
                systemModel()
                    .session(QStringLiteral("Classify the complaint."))
                    .respond(QStringLiteral("Chest pain."), schema, options, &context, CancelToken(), done);
            },
            240'000); // the grammar is checked against the whole vocabulary at every token
        const QString* reply = std::get_if<QString>(&result);
        if (!reply)
            QFAIL(qPrintable(std::get<GenerationError>(result).debugDescription));

        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(reply->toUtf8(), &parseError);
        QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(*reply));
        const QJsonObject object = document.object();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical, not in schema
        // order. Comparing the whole list rules out both missing and extra properties.
        QCOMPARE(object.keys(), (QStringList{QStringLiteral("count"), QStringLiteral("flagged"), QStringLiteral("note"),
                                             QStringLiteral("severity"), QStringLiteral("tags")}));
        QVERIFY((QStringList{QStringLiteral("mild"), QStringLiteral("severe")})
                    .contains(object.value(QStringLiteral("severity")).toString()));
        QVERIFY(object.value(QStringLiteral("count")).isDouble());
        const double count = object.value(QStringLiteral("count")).toDouble();
        // JSON numbers arrive as doubles, so a whole number is shown by the round trip: 3.5 would
        // become 3 and differ.
        QCOMPARE(count, double(qint64(count)));
        QVERIFY(object.value(QStringLiteral("flagged")).isBool());
        QVERIFY(object.value(QStringLiteral("note")).isString());
        // The limit counts code points. A character outside the basic plane is two units in
        // QString::size() but one after toUcs4().
        QVERIFY(object.value(QStringLiteral("note")).toString().toUcs4().size() <= 4);
        const QJsonArray tags = object.value(QStringLiteral("tags")).toArray();
        // toArray() gives an empty array for any other type, which would pass the size check, so
        // the type is checked too.
        QVERIFY(object.value(QStringLiteral("tags")).isArray());
        QVERIFY(tags.size() <= 2);
        for (const QJsonValue& tag : tags)
            QVERIFY(tag.isString() && tag.toString().toUcs4().size() <= 2);
    }

    void anUnavailableModelNeverLoadsWeights() {
        m_availability.reason = SystemLanguageModel::UnavailableReason::notDownloaded;
        QObject context;
        GenerationResult result = wait([&](auto done) {
            systemModel().session({}).respond(QStringLiteral("Hello."), {}, &context, CancelToken(), done);
        });
        QCOMPARE(std::get<GenerationError>(result).kind, GenerationError::Kind::unavailable);
        // No request for weights shows that availability is consulted first, not after loading.
        QCOMPARE(m_acquired, 0);
    }

    void cancellingAnswersCancelled() {
        QObject context;
        // The cancel comes from the partial text callback, so generation has already produced
        // something when it is stopped. If no partial text came, nothing would cancel and the
        // reply would not be a `cancelled` error.
        Task task = Task::start();
        GenerationResult result = wait([&](auto done) {
            systemModel().session({}).streamResponse(
                words(100), {}, [&](const QString&) { task.cancel(); }, &context, task.token(), done);
        });
        QCOMPARE(std::get<GenerationError>(result).kind, GenerationError::Kind::cancelled);
    }
};

// No widgets are used, so a core application is enough; it supplies the event loop that wait
// depends on.
QTEST_GUILESS_MAIN(TestSystemLanguageModel)
#include "TestSystemLanguageModel.moc"
