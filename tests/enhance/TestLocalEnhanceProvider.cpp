// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "enhance/EnhanceRun.h"
#include "enhance/LocalEnhanceProvider.h"
#include "ondevice/LocalModelLoader.h"
#include "platform/LlamaModel.h"
#include "support/QwenFixtureModel.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <limits>
#include <stdexcept>

using namespace vantrel;
using test::QwenFixtureModel;

namespace {

// Runs LocalEnhanceProvider from request to answer, with either scripted pieces or a tiny model
// file doing the generating. init() sets up settings, a loader and the model file in a temporary
// folder; provider() and request() build the two sides, and run() waits for the answer while an
// Outcome collects what was reported. Cases change the context size, the clock or the model file
// before they call run(). The pressure source here reports a normal level, so the machine's real
// memory load does not sway the loader.
class CalmPressure : public MemoryPressureSource {
public:
    MemoryPressureLevel read() override { return MemoryPressureLevel::normal; }
};

/// What one enhance reported, from whichever thread it reported on.
struct Outcome {
    // run() polls this without the lock, which relies on the answer being delivered on the thread
    // that waits.
    std::optional<Result<EnhanceResponse>> result;
    QMutex mutex;
    // A nullopt entry means that the status was cleared, so the list shows the clearing as well as
    // the texts.
    QList<std::optional<QString>> statuses; // guarded by mutex
    QStringList partials;                   // guarded by mutex
};

/// A generation that hands out fixed pieces, as the model would stream them.
LocalEnhanceProvider::Generate scriptedPieces(QStringList pieces) {
    // The pieces are captured by copy, because the function is called long after scriptedPieces
    // has returned. The model argument and the cancel flag are ignored, yet a model file must
    // still load before this is reached.
    return [pieces](const LlamaModel&, const QString&, const QString&, const LlamaContext::Sampling&, int,
                    const LocalEnhanceProvider::PieceSink& onPiece, const std::atomic_bool*) -> Result<void> {
        for (const QString& piece : pieces)
            onPiece(piece);
        return {};
    };
}

} // namespace

// The temporary folder lasts for the whole run while settings and loader are rebuilt for each
// case, so a model file that one case damages would be met by the next unless it is removed.
class TestLocalEnhanceProvider : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<LocalModelLoader> m_loader;
    // spec() reads this on each call, also when the provider resolves its model, so a case must
    // set it before it calls run().
    int m_contextTokens = 32768;

    LocalModelSpec spec() const {
        LocalModelSpec spec = LocalModelSpec::qwen3Instruct4B(*m_settings);
        spec.contextTokens = m_contextTokens;
        return spec;
    }

    QString modelPath() const { return m_loader->modelFolder(spec()) + QStringLiteral("/model.gguf"); }

    // The provider borrows the loader by plain pointer and its resolver captures this fixture, so
    // it must be gone before cleanup() resets them. Keeping it a local of each test sees to that.
    LocalEnhanceProvider provider(LocalEnhanceProvider::Generate generate = {}, StreamRateLimiter::Uptime uptime = {}) {
        LocalEnhanceProvider::Dependencies deps;
        deps.loader = m_loader.get();
        deps.resolveSpec = [this](const QString&) { return spec(); };
        deps.uptime = std::move(uptime);
        deps.generate = std::move(generate);
        return LocalEnhanceProvider(std::move(deps));
    }

    // The callbacks hold a reference to the outcome, which must therefore outlive the run. With
    // `streamed` false there is no partial-text callback at all.
    static EnhanceRequest request(Outcome& outcome, bool streamed = true) {
        EnhanceRequest request;
        request.transcript = QStringLiteral("Patient reports chest pain since this morning.");
        request.systemPrompt = QStringLiteral("Write a clinical note.");
        request.temperature = 1.0;
        request.onPrivacyProgress = [&outcome](const std::optional<QString>& status) {
            QMutexLocker lock(&outcome.mutex);
            outcome.statuses.append(status);
        };
        if (streamed) {
            request.onPartialText = [&outcome](const QString& text) {
                QMutexLocker lock(&outcome.mutex);
                outcome.partials.append(text);
            };
        }
        return request;
    }

    /// Runs one enhance to its answer; false when none came in time. Until it answers, the run writes into
    /// `outcome` and the caller's counters, so a late one is cancelled and awaited before the case goes on (a
    /// run that ignored the cancel would hang here until ctest's time-out, instead of writing into a dead frame).
    static bool run(LocalEnhanceProvider& provider, EnhanceRequest request, Outcome& outcome,
                    const CancelToken& token = {}) {
        provider.enhance(std::move(request), token,
                         [&outcome](Result<EnhanceResponse> result) { outcome.result = result; });
        const auto answered = [&] { return outcome.result.has_value(); };
        // The wait keeps the event loop turning for up to two minutes, so that an answer posted to
        // this thread can arrive.
        if (QTest::qWaitFor(answered, 120'000))
            return true;
        token.cancel();
        (void)QTest::qWaitFor(answered, std::numeric_limits<int>::max());
        return false;
    }

    /// Generation on the tiny model with a fixed seed, each piece counted.
    static LocalEnhanceProvider::Generate seededModel(std::atomic_int& pieces) {
        // This wraps the real generation and changes just the seed, in a copy because the sampling
        // comes in as const. The counter is held by reference and must outlive the run.
        return [&pieces](const LlamaModel& model, const QString& instructions, const QString& user,
                         const LlamaContext::Sampling& sampling, int contextTokens,
                         const LocalEnhanceProvider::PieceSink& onPiece, const std::atomic_bool* cancelled) {
            LlamaContext::Sampling seeded = sampling;
            seeded.seed = 11;
            return LocalEnhanceProvider::generateOnModel(
                model, instructions, user, seeded, contextTokens,
                [&](const QString& piece) {
                    if (!piece.isEmpty()) // empty: a step that wrote no text
                        ++pieces;
                    // Empty pieces are passed on too, though not counted, since they still mark a
                    // step of the model.
                    onPiece(piece);
                },
                cancelled);
        };
    }

    /// A clock that moves a second on every reading: every piece is forwarded.
    static StreamRateLimiter::Uptime everyPiece() {
        // The counter is shared through a pointer, so copies of the clock go on counting together;
        // an atomic could not be copied into them anyway.
        auto now = std::make_shared<std::atomic<double>>(0.0);
        return [now] { return now->fetch_add(1.0); };
    }

private Q_SLOTS:
    // Qt Test calls this before each test and each data row, so a changed context size does not
    // carry over.
    void init() {
        QVERIFY(m_dir.isValid());
        m_settings = std::make_unique<Settings>(m_dir.filePath(QStringLiteral("settings.ini")));
        LocalModelLoader::Options options;
        options.pressureSource = [] { return std::make_unique<CalmPressure>(); };
        m_loader = std::make_unique<LocalModelLoader>(m_dir.filePath(QStringLiteral("models")), options);
        m_contextTokens = 32768;
        QDir().mkpath(m_loader->modelFolder(spec()));
        // The model is written only if the file is missing. A case that leaves a bad file must
        // delete it, or the following cases would load that one.
        if (!QFile::exists(modelPath()))
            QVERIFY(QwenFixtureModel::write(modelPath(), QwenFixtureModel::tiny()));
    }

    void cleanup() {
        m_loader.reset();
        m_settings.reset();
    }

    // Partials carry the whole text so far. In the first row "b" comes 0.05 s after "a" and is
    // held back, "c" comes 0.08 s after it and goes out as "abc", and "d" follows just 0.02 s
    // later and is held back again.
    void partialsAreThrottledByTheClock_data() {
        QTest::addColumn<QList<double>>("readings");
        QTest::addColumn<QStringList>("forwarded");
        // One reading per piece "a", "b", "c", "d"; the first piece always passes.
        QTest::newRow("too soon, then due")
            << QList<double>{10.0, 10.05, 10.08, 10.1} << QStringList{QStringLiteral("a"), QStringLiteral("abc")};
        QTest::newRow("clock stands still") << QList<double>{5.0, 5.0, 5.0, 5.0} << QStringList{QStringLiteral("a")};
        QTest::newRow("every piece due") << QList<double>{0.0, 0.5, 1.0, 1.5}
                                         << QStringList{QStringLiteral("a"), QStringLiteral("ab"),
                                                        QStringLiteral("abc"), QStringLiteral("abcd")};
    }

    void partialsAreThrottledByTheClock() {
        QFETCH(QList<double>, readings);
        QFETCH(QStringList, forwarded);
        auto next = std::make_shared<std::atomic_int>(0);
        // Past the end of the list the last reading is repeated, so an extra look at the clock
        // does no harm.
        auto clock = [readings, next] { return readings.value(next->fetch_add(1), readings.last()); };
        LocalEnhanceProvider local = provider(
            scriptedPieces({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}),
            clock);
        Outcome outcome;
        QVERIFY(run(local, request(outcome), outcome));
        QVERIFY(outcome.result->ok());
        QCOMPARE(outcome.partials, forwarded);
        // The pieces that came too soon are in the reply all the same.
        QCOMPARE(outcome.result->value().enhancedText, QStringLiteral("abcd"));
    }

    // Each text is cleaned and trimmed as a whole before it is shown. The second piece ends in two
    // newlines, which are missing from "Line one" but return once "Line two" follows them, so
    // trimming must not touch the text being collected.
    void markersNeverReachTheText() {
        LocalEnhanceProvider local =
            provider(scriptedPieces({QStringLiteral("\n\n<|im_start|>Line"), QStringLiteral(" one<|im_end|>\n\n"),
                                     QStringLiteral("Line two<|endoftext|>\n")}),
                     everyPiece());
        Outcome outcome;
        QVERIFY(run(local, request(outcome), outcome));
        QVERIFY(outcome.result->ok());
        QCOMPARE(outcome.partials, (QStringList{QStringLiteral("Line"), QStringLiteral("Line one"),
                                                QStringLiteral("Line one\n\nLine two")}));
        QCOMPARE(outcome.result->value().enhancedText, QStringLiteral("Line one\n\nLine two"));
        QCOMPARE(outcome.result->value().modelLabel, spec().responseLabel);
        QCOMPARE(outcome.result->value().usedProviderId, EnhanceProviderID::localModel);
    }

    // `failure` picks the fault to stage and is empty for success. An empty `message` on a failing
    // row means the wording is not checked.
    void statusTextsComeInOrderAndAreCleared_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("generating");
        QTest::newRow("success") << QString() << QString() << true;
        QTest::newRow("generation fails") << QStringLiteral("decode") << QStringLiteral("The model stopped.") << true;
        QTest::newRow("empty generation") << QStringLiteral("empty") << EnhanceRun::emptyReplyError().message << true;
        QTest::newRow("generation throws")
            << QStringLiteral("throw")
            << QStringLiteral("The local model stopped with an internal error. The transcript was not enhanced.")
            << true;
        QTest::newRow("load fails") << QStringLiteral("load") << QString() << false;
    }

    void statusTextsComeInOrderAndAreCleared() {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QFETCH(bool, generating);
        // The file is there, so the loader has something to open, but its content is no model. The
        // fault thus strikes before generation begins.
        if (failure == QLatin1String("load")) {
            QFile broken(modelPath());
            QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
            broken.write("GGUF but not really");
        }
        LocalEnhanceProvider::Generate generate = scriptedPieces({QStringLiteral("Note.")});
        if (failure == QLatin1String("decode")) {
            generate = [](auto&&...) -> Result<void> { return Error::failure(QStringLiteral("The model stopped.")); };
        } else if (failure == QLatin1String("empty")) {
            // Blanks and a marker leave nothing after cleaning, which must count as an empty reply
            // and not as a success.
            generate = scriptedPieces({QStringLiteral("  <|im_end|>")});
        } else if (failure == QLatin1String("throw")) {
            // The exception has to come back as an ordinary error with a readable message instead
            // of escaping the provider.
            generate = [](auto&&...) -> Result<void> { throw std::runtime_error("engine fault"); };
        }
        LocalEnhanceProvider local = provider(generate);
        Outcome outcome;
        QVERIFY(run(local, request(outcome, false), outcome));
        if (failure == QLatin1String("load"))
            QFile::remove(modelPath()); // the next test writes a good one again

        // The closing nullopt is expected on every row, failed ones included, or a status would
        // stay on display. As the lists are compared right after run(), it must arrive before the
        // answer.
        QList<std::optional<QString>> expected{LocalEnhanceProvider::preparingStatus()};
        if (generating)
            expected.append(LocalEnhanceProvider::generatingStatus());
        expected.append(std::nullopt);
        QCOMPARE(outcome.statuses, expected);
        QCOMPARE(outcome.result->ok(), failure.isEmpty());
        if (failure.isEmpty()) {
            QCOMPARE(outcome.result->value().enhancedText, QStringLiteral("Note."));
            QVERIFY(outcome.result->value().llmCallSeconds.has_value());
        } else if (!message.isEmpty()) {
            QCOMPARE(outcome.result->error().message, message);
        }
    }

    // With the model file gone the loader has to fetch it. The error must tell the user enough to
    // go on by hand: the file, its repository, the target folder and the checksum.
    void aModelThatCouldNotBeDownloadedNamesTheBoxAndTheManualCopy() {
        QFile::remove(modelPath());
        // A closed port on this machine: the download fails at once.
        m_settings->setValue(SettingsKeys::localModelHubEndpoint, QStringLiteral("http://127.0.0.1:1"));
        LocalEnhanceProvider local = provider(scriptedPieces({QStringLiteral("Note.")}));
        Outcome outcome;
        QVERIFY(run(local, request(outcome, false), outcome));
        QVERIFY(!outcome.result->ok());
        const QString message = outcome.result->error().message;
        const HubFile file = spec().hubFile;
        // An empty part would be found in any message, so each one is checked for being empty
        // first.
        for (const QString& part :
             {QStringLiteral("\u201CLocal LLM\u201D box"), QFileInfo(file.path).fileName(), file.repository,
              m_loader->modelFolder(spec()), file.sha256, QStringLiteral("untick \u201CLocal LLM\u201D")})
            QVERIFY2(!part.isEmpty() && message.contains(part), qPrintable(part + QStringLiteral(" in: ") + message));
    }

    // The first partial cancels the task from inside the callback. With a clock that lets each
    // piece through, that happens at the first piece of text, so a count of 1 shows that no
    // further text was generated.
    void cancellingStopsWithinOneToken() {
        std::atomic_int pieces{0};
        LocalEnhanceProvider local = provider(seededModel(pieces), everyPiece());
        Task task = Task::start();
        Outcome outcome;
        EnhanceRequest cancelling = request(outcome);
        cancelling.onPartialText = [&](const QString&) { task.cancel(); };
        QVERIFY(run(local, std::move(cancelling), outcome, task.token()));
        QVERIFY(!outcome.result->ok());
        QVERIFY(outcome.result->error().isCancellation());
        QCOMPARE(pieces.load(), 1);
        // A cancelled run must clear its status too.
        QCOMPARE(outcome.statuses.last(), std::optional<QString>());
    }

    // The prompt's reading writes no text: its steps are reported all the same, before the first piece of text.
    void everyStepOfTheModelIsReportedAsProgress() {
        // The test loads the model itself just to count the prompt's tokens, since the context
        // size is set from that count.
        auto model = LlamaModel::load(modelPath());
        QVERIFY(model);
        Outcome outcome;
        EnhanceRequest counted = request(outcome);
        // Room for a few tokens after the prompt: the tiny model rarely ends its turn on its own.
        m_contextTokens =
            int(model.value()
                    ->tokenize(model.value()->chatPrompt(counted.systemPrompt, counted.transcript).value())
                    .size()) +
            6;
        std::atomic_int pieces{0};
        LocalEnhanceProvider local = provider(seededModel(pieces), everyPiece());
        std::atomic_int steps{0};
        std::atomic_int stepsBeforeText{-1};
        counted.onProgress = [&steps] { ++steps; };
        counted.onPartialText = [&](const QString&) {
            // The exchange succeeds only while the stored value is still -1, so the first text
            // records the number of steps and later ones leave it alone.
            int unset = -1;
            stepsBeforeText.compare_exchange_strong(unset, steps.load());
        };
        // Success is not checked: with so little room the reply may well be cut off, and only the
        // progress matters here.
        QVERIFY(run(local, std::move(counted), outcome));
        QVERIFY(pieces.load() > 0);
        QVERIFY2(stepsBeforeText.load() >= 2, qPrintable(QString::number(stepsBeforeText.load())));
        QVERIFY2(steps.load() >= pieces.load(),
                 qPrintable(QStringLiteral("%1 %2").arg(steps.load()).arg(pieces.load())));
    }

    void aReplyCutAtTheContextsEndFails() {
        auto model = LlamaModel::load(modelPath());
        QVERIFY(model);
        Outcome outcome;
        const EnhanceRequest sent = request(outcome);
        const int promptTokens =
            int(model.value()->tokenize(model.value()->chatPrompt(sent.systemPrompt, sent.transcript).value()).size());
        // Room for a few tokens; the tiny model rarely ends its turn, so it runs into the context's end.
        m_contextTokens = promptTokens + 6;
        std::atomic_int pieces{0};
        LocalEnhanceProvider local = provider(seededModel(pieces), everyPiece());
        QVERIFY(run(local, request(outcome), outcome));
        // What came is only the start of a note: it must not be filed as one.
        QVERIFY(!outcome.result->ok());
        QCOMPARE(outcome.result->error().message, LocalEnhanceProvider::cutOffReplyError(m_contextTokens).message);
        // The last token is sampled from the full context.
        QVERIFY(pieces.load() > 0);
        // The context leaves room for 6 tokens after the prompt, and one more can be sampled once
        // it is full, so at most 7 pieces may come.
        QVERIFY2(pieces.load() <= m_contextTokens - promptTokens + 1, qPrintable(QString::number(pieces.load())));
    }

    void aModelThatWritesOnlyPaddingIsReportedDamaged() {
        QwenFixtureModel::Dimensions damaged = QwenFixtureModel::tiny();
        damaged.nanLayers = true;
        QVERIFY(QwenFixtureModel::write(modelPath(), damaged));
        // Room for far more than the run that gives it away; without the check it would fill all of it.
        m_contextTokens = 4096;
        std::atomic_int pieces{0};
        LocalEnhanceProvider local = provider(seededModel(pieces));
        Outcome outcome;
        // The result is kept until the file has been removed: a failing QVERIFY leaves the
        // function at once and would leave the damaged model behind for the next case.
        const bool answered = run(local, request(outcome), outcome);
        QFile::remove(modelPath()); // the next test writes a sound one again
        QVERIFY(answered);
        QVERIFY(!outcome.result->ok());
        QCOMPARE(outcome.result->error().message, LlamaContext::damagedModelError().message);
        // Generation must stop within the run length that counts as damage, far short of the 4096
        // tokens on offer.
        QVERIFY2(pieces.load() <= LlamaContext::nonTextRun, qPrintable(QString::number(pieces.load())));
    }

    // The prompt alone needs more than 8 tokens, so the run must end in a real error, not a
    // cancellation, before a single piece of text is generated.
    void aPromptLongerThanTheContextFails() {
        m_contextTokens = 8;
        std::atomic_int pieces{0};
        LocalEnhanceProvider local = provider(seededModel(pieces));
        Outcome outcome;
        QVERIFY(run(local, request(outcome), outcome));
        QVERIFY(!outcome.result->ok());
        QVERIFY(!outcome.result->error().isCancellation());
        QCOMPARE(pieces.load(), 0);
    }
};

// No GUI is started, but the application object is still needed: run() relies on its event loop to
// receive answers.
QTEST_GUILESS_MAIN(TestLocalEnhanceProvider)
#include "TestLocalEnhanceProvider.moc"
