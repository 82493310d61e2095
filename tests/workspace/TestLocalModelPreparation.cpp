// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "ondevice/LocalModelLoader.h"
#include "session/SessionStore.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"
#include "workspace/LocalModelPreparation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <httplib.h>

using namespace vantrel;
using test::LoopbackServer;

namespace {

// Runs prepareLocalModel against a loopback server in place of the model hub and checks the prep
// states, debug lines and files that result. init builds a fresh session, loader and server for
// each test and records the llmModelPrep changes in m_states. A test then sets up the server
// through serve or start and begins the preparation. Endpoint, file size and digest travel through
// the settings, so they have to be stored before the spec is built.
const QString hubPath =
    QStringLiteral("/unsloth/Qwen3-4B-Instruct-2507-GGUF/resolve/a06e946bb6b655725eafa393f4a9745d460374c9/"
                   "Qwen3-4B-Instruct-2507-Q4_K_M.gguf");

} // namespace

class TestLocalModelPreparation : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    std::unique_ptr<LocalModelLoader> m_loader;
    std::unique_ptr<LoopbackServer> m_hub;
    // Atomic because httplib runs its handlers on its own threads while the test reads the count
    // on the main thread.
    std::atomic_int m_hubRequests{0};
    QList<ModelPrepState> m_states;
    // Stands for a model file: the hub checks size and digest, not the format.
    const QByteArray m_file = QByteArray("GGUF").append(QByteArray(200'000, 'w'));

    // Built anew on each call, so a setting changed after init, such as the endpoint or the file
    // size, is picked up.
    LocalModelSpec spec() const { return LocalModelSpec::utilityModel(*m_settings); }
    QString folder() const { return m_loader->modelFolder(spec()); }

    // Adds the route before the server starts. The body is sent with any status, so with 503 it is
    // the status that has to make the download fail.
    void serve(int status) {
        m_hub->server().Get(hubPath.toStdString(),
                            [this, status](const httplib::Request&, httplib::Response& response) {
                                ++m_hubRequests;
                                response.status = status;
                                response.set_content(m_file.toStdString(), "application/octet-stream");
                            });
        start();
    }

    // The origin is read once the server is running and then stored as the hub endpoint, so this
    // has to come before the preparation starts.
    void start() {
        QVERIFY(m_hub->start());
        m_settings->setValue(SettingsKeys::localModelHubEndpoint, m_hub->origin());
    }

    // Returns whether the end callback came within 30 seconds, not whether the model is ready: a
    // failed download also returns true. The outcome is read from the session afterwards.
    bool prepare() {
        bool ended = false;
        prepareLocalModel(*m_session, *m_loader, spec(), [&ended] { ended = true; });
        const bool finished = QTest::qWaitFor([&] { return ended; }, 30'000);
        QCoreApplication::processEvents(); // reports queued just before the end
        return finished;
    }

    QStringList debugLines() const {
        QStringList lines;
        for (const DebugEvent& event : m_session->debugEvents())
            lines.append(event.message);
        return lines;
    }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<Settings>(m_dir->filePath(QStringLiteral("settings.ini")));
        m_session = std::make_unique<SessionStore>(*m_settings);
        m_loader = std::make_unique<LocalModelLoader>(m_dir->filePath(QStringLiteral("models")));
        m_hub = std::make_unique<LoopbackServer>();
        m_hubRequests = 0;
        m_settings->setValue(SettingsKeys::localModelFileSize, QString::number(m_file.size()));
        m_settings->setValue(SettingsKeys::localModelFileSha256,
                             QString::fromLatin1(QCryptographicHash::hash(m_file, QCryptographicHash::Sha256).toHex()));
        // The test object lives on between tests, so states recorded by the previous one have to
        // go.
        m_states.clear();
        connect(m_session.get(), &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
            if (field == SessionStore::Field::llmModelPrep)
                m_states.append(m_session->llmModelPrep());
        });
    }

    // The loader and the session go before the settings they were set up with, which stay until
    // the next init replaces them.
    void cleanup() {
        m_hub.reset();
        m_loader.reset();
        m_session.reset();
    }

    void aCompleteFolderIsReadyWithoutTheNetwork() {
        serve(200);
        QVERIFY(QDir().mkpath(folder()));
        // The file stays empty. Its presence alone makes the folder complete, although the
        // settings name a size of 200,004 bytes.
        QFile model(folder() + QStringLiteral("/model.gguf"));
        QVERIFY(model.open(QIODevice::WriteOnly));
        model.close();
        // Starting from a failure shows that ready replaces an old error. The list is cleared
        // afterwards because this call is itself recorded.
        m_session->setLlmModelPrep(ModelPrepState::failed(QStringLiteral("earlier")));
        m_states.clear();
        QVERIFY(prepare());
        // Exactly one state: a model on disk goes straight to ready without passing through
        // preparing.
        QCOMPARE(m_states, QList<ModelPrepState>{ModelPrepState::ready()});
        QCOMPARE(m_hubRequests.load(), 0);
        QVERIFY(!debugLines().join(QLatin1Char('\n')).contains(QStringLiteral("Local LLM")));
    }

    void aDownloadIsAskedForWithItsSizeFolderAndFreeSpace() {
        // The free space is handed in as a number, so the text can be checked exactly:
        // 12,340,000,000 bytes read as 12.34 GB, in decimal units.
        const std::optional<QString> question = localModelDownloadQuestion(*m_loader, spec(), 12'340'000'000);
        QVERIFY(question);
        for (const QString& part : {spec().label, QStringLiteral("2.5 GB"), folder(), QStringLiteral("12.34 GB free")})
            QVERIFY2(question->contains(part), qPrintable(part + QStringLiteral(" missing from: ") + *question));
        // A negative count means that the free space could not be found out.
        QVERIFY(localModelDownloadQuestion(*m_loader, spec(), -1)->contains(QStringLiteral("free space unknown")));
        // The folder does not exist yet: the disk it will be made on answers.
        QVERIFY(!QFileInfo::exists(folder()));
        QVERIFY(freeBytesFor(folder()) > 0);

        QVERIFY(QDir().mkpath(folder()));
        QFile model(folder() + QStringLiteral("/model.gguf"));
        QVERIFY(model.open(QIODevice::WriteOnly));
        model.close();
        // No question means that no download is needed, here because model.gguf now exists.
        QCOMPARE(localModelDownloadQuestion(*m_loader, spec(), 12'340'000'000), std::nullopt);
    }

    void aMissingModelIsDownloadedWithProgress() {
        serve(200);
        // A folder without the model file is not complete.
        QVERIFY(QDir().mkpath(folder()));
        QFile config(folder() + QStringLiteral("/config.json"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.close();
        QVERIFY(prepare());
        QCOMPARE(m_hubRequests.load(), 1);
        // At least three: the opening state, one or more progress reports, and ready.
        QVERIFY(m_states.size() >= 3);
        // The first state has no fraction, only the label.
        QCOMPARE(m_states.first(), ModelPrepState::preparing(std::nullopt, localModelPreparingLabel()));
        QCOMPARE(m_states.last(), ModelPrepState::ready());
        // Leaves out the first and last states, which are checked above: with five states it looks
        // at the three in the middle.
        for (const ModelPrepState& state : m_states.mid(1, m_states.size() - 2))
            QCOMPARE(state.kind, ModelPrepState::Kind::preparing);
        QVERIFY(m_loader->isModelOnDisk(spec()));
        QCOMPARE(debugLines().last(), QStringLiteral("Local LLM model ready (qwen3-4b-instruct-2507-4bit)"));
    }

    void aFailedDownloadSaysWhy() {
        serve(503);
        // Holds although the download fails, since the end callback comes in that case too.
        QVERIFY(prepare());
        QCOMPARE(m_session->llmModelPrep().kind, ModelPrepState::Kind::failed);
        const QString text = m_session->llmModelPrep().text;
        QVERIFY(text.startsWith(QStringLiteral("Couldn't download the on-device LLM: ")));
        // The way out without the network: which file, from where, into which folder, and its digest.
        for (const QString& part :
             {QFileInfo(spec().hubFile.path).fileName(), spec().hubFile.repository, folder(), spec().hubFile.sha256})
            QVERIFY2(!part.isEmpty() && text.contains(part), qPrintable(part));
        QVERIFY(debugLines().last().startsWith(QStringLiteral("Local LLM download failed: ")));
        // A failed download must not leave a folder that a later run would take for complete.
        QVERIFY(!m_loader->isModelOnDisk(spec()));
    }

    void cancellingTheDownloadEndsIdle() {
        m_hub->serveSlowly(hubPath);
        // The expected size has to match the slow body, in place of the size init stored for
        // m_file.
        m_settings->setValue(SettingsKeys::localModelFileSize, QString::number(LoopbackServer::slowBodyBytes));
        start();
        bool ended = false;
        prepareLocalModel(*m_session, *m_loader, spec(), [&ended] { ended = true; });
        // Waits for a fraction above zero, so that the cancel meets a transfer under way. A
        // missing fraction counts as zero.
        QVERIFY(QTest::qWaitFor([&] { return m_session->llmModelPrep().fraction.value_or(0) > 0; }, 30'000));
        m_session->cancelTask(SessionStore::Workflow::llmPrep);
        QVERIFY(QTest::qWaitFor([&] { return ended; }, 30'000));
        // Delivers reports still in the queue, so a late one that overwrote idle would be caught
        // by the next check.
        QCoreApplication::processEvents();
        QCOMPARE(m_session->llmModelPrep(), ModelPrepState::idle());
        // Idle at the end is not enough: a brief failure on the way would also have been recorded
        // here.
        for (const ModelPrepState& state : m_states)
            QVERIFY(state.kind != ModelPrepState::Kind::failed);
    }
};

QTEST_GUILESS_MAIN(TestLocalModelPreparation)
#include "TestLocalModelPreparation.moc"
