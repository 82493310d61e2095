// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "enhance/BedrockEnhanceProvider.h"
#include "enhance/CloudBoundText.h"
#include "support/LoopbackServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

using namespace vantrel;

namespace {

// Puts the whole reply into one event and adds the end marker, so the stream counts as finished
// and not as cut off.
std::string streamOf(const QString& reply) {
    const QJsonObject event{
        {QStringLiteral("choices"),
         QJsonArray{QJsonObject{{QStringLiteral("delta"), QJsonObject{{QStringLiteral("content"), reply}}}}}}};
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString() + "\n\ndata: [DONE]\n\n";
}

// Compared as text with what the reader is given. No code here parses it, because the reader in
// extraction() returns a fixed intent.
const QString modelReply =
    QStringLiteral(R"({"intents":[{"kind":"referral","status":"willDo","evidence":"refer to cardiology"}]})");

} // namespace

// Runs the provider's intent detection against a loopback server. init() sets up the server and
// its settings, detect() makes one call and waits for it, and the reader from extraction() notes
// what it was asked to read. The tests then compare three things: the outcome, the requests the
// server saw and the calls to the reader.
class TestBedrockIntentDetection : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<test::LoopbackServer> m_server;
    // Also picks the body: 200 streams modelReply, anything else sends an empty JSON object.
    int m_status = 200;
    std::optional<QString> m_storedKey;
    QList<std::pair<QString, QString>> m_parsed; // (reply, text) the reader was given

    IntentExtraction extraction(std::optional<Error> readerError = std::nullopt) {
        return {QStringLiteral("Find the actions."),
                [this, readerError](const QString& reply, const QString& text) -> Result<QList<DetectedIntent>> {
                    m_parsed.append({reply, text});
                    if (readerError)
                        return *readerError;
                    DetectedIntent intent;
                    intent.id = QUuid::createUuid();
                    intent.kind = QStringLiteral("referral");
                    intent.evidence = QStringLiteral("refer to cardiology");
                    return QList<DetectedIntent>{intent};
                }};
    }

    // Returns an empty optional if nothing arrives within 10 s, so tests check the optional itself
    // before looking at the result.
    std::optional<Result<QList<DetectedIntent>>> detect(const IntentExtraction& with) {
        // Declared before the provider that is given it, and so destroyed after it.
        const CloudBoundText cloudText(*m_settings, {});
        // The provider is local to this call and stays alive through the wait below, while its
        // request is running.
        BedrockEnhanceProvider provider(*m_settings, cloudText, [this](const QString& account) {
            return account == QLatin1String("bedrock-api-key") ? m_storedKey : std::nullopt;
        });
        std::optional<Result<QList<DetectedIntent>>> outcome;
        provider.detectIntents(QStringLiteral("Will refer to cardiology. Patient: Sam Smith."), with,
                               QString::fromLatin1(BedrockEnhanceProvider::intentModelId), CancelToken(),
                               [&outcome](Result<QList<DetectedIntent>> result) { outcome = std::move(result); });
        (void)QTest::qWaitFor([&outcome]() { return outcome.has_value(); }, 10000);
        return outcome;
    }

private Q_SLOTS:
    void init() {
        // A fresh file name for each test, so no setting carries over from the one before.
        m_settings = std::make_unique<Settings>(
            m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")));
        m_server = std::make_unique<test::LoopbackServer>();
        // By the server's address: cleanup() nulls m_server before the server's destructor joins its handlers.
        test::LoopbackServer* server = m_server.get();
        m_server->server().Post("/v1/chat/completions",
                                [this, server](const httplib::Request& request, httplib::Response& response) {
                                    server->seen(request);
                                    response.status = m_status;
                                    response.set_content(m_status == 200 ? streamOf(modelReply) : std::string("{}"),
                                                         m_status == 200 ? "text/event-stream" : "application/json");
                                });
        m_server->start();
        // Set once the server runs, so the override holds the address it really listens on.
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, m_server->url(QStringLiteral("/")).toString());
        m_status = 200;
        // The line feed at the end is expected to be trimmed: the header seen by the server
        // carries "br-key".
        m_storedKey = QStringLiteral("br-key\n");
        m_parsed.clear();
    }

    void cleanup() { m_server.reset(); }

    void asksTheProxyOnceAndReadsTheReplyAgainstTheText() {
        const auto outcome = detect(extraction());
        QVERIFY(outcome && outcome->ok());
        QCOMPARE(outcome->value().size(), 1);
        QCOMPARE(outcome->value().first().kind, QStringLiteral("referral"));
        // The reader gets the reply put together from the stream, along with the text that was
        // passed in, and it runs exactly once.
        QCOMPARE(m_parsed, (QList<std::pair<QString, QString>>{
                               {modelReply, QStringLiteral("Will refer to cardiology. Patient: Sam Smith.")}}));

        const auto requests = m_server->seenRequests();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer br-key"));
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object();
        QCOMPARE(body.value(QLatin1String("model")).toString(), QStringLiteral("claude-haiku-4-5"));
        // The default of -1 tells a missing temperature from one that was sent as 0.
        QCOMPARE(body.value(QLatin1String("temperature")).toDouble(-1), 0.0);
        const QJsonArray messages = body.value(QLatin1String("messages")).toArray();
        QCOMPARE(messages[0].toObject().value(QLatin1String("content")).toString(),
                 QStringLiteral("Find the actions."));
        QCOMPARE(messages[1].toObject().value(QLatin1String("content")).toString(),
                 QStringLiteral("Will refer to cardiology. Patient: Sam Smith."));
    }

    void failuresPassThroughUnchanged_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("readerFails");
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<QString>("message");
        // How many requests the server should have seen: 0 where the key is refused before
        // sending.
        QTest::addColumn<int>("sent");
        QTest::newRow("proxy rate limit")
            << 429 << false << QStringLiteral("k") << ChatErrors::bedrock().httpStatus(429, {}).message << 1;
        // The message is given to the reader as its own error and has to come back word for word.
        QTest::newRow("unreadable reply")
            << 200 << true << QStringLiteral("k") << QStringLiteral("Intent detection returned malformed JSON: {") << 1;
        // The null string stands for no stored key.
        QTest::newRow("missing key") << 200 << false << QString() << ChatErrors::bedrock().missingKey().message << 0;
        // Trimming removes a line feed at the end but not one in the middle, so this key is
        // refused where "br-key\n" is accepted.
        QTest::newRow("key with a line feed inside")
            << 200 << false << QStringLiteral("br\nkey") << ChatErrors::bedrock().unusableKey().message << 0;
    }
    void failuresPassThroughUnchanged() {
        QFETCH(int, status);
        QFETCH(bool, readerFails);
        QFETCH(QString, storedKey);
        QFETCH(QString, message);
        QFETCH(int, sent);
        m_status = status;
        m_storedKey = storedKey.isNull() ? std::nullopt : std::optional(storedKey);
        // Only the row with a failing reader passes an error in; in the others the failure comes
        // from the provider or the server.
        const auto outcome = detect(extraction(readerFails ? std::optional(Error::failure(message)) : std::nullopt));
        QVERIFY(outcome && !outcome->ok());
        QCOMPARE(outcome->error().message, message);
        QCOMPARE(int(m_server->seenRequests().size()), sent);
        // The reader is reached only when a reply has come in. The other rows fail earlier and
        // must not call it.
        QCOMPARE(m_parsed.size(), readerFails ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestBedrockIntentDetection)
#include "TestBedrockIntentDetection.moc"
