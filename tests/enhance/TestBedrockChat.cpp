// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "enhance/ChatClient.h"
#include "support/EventCount.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>
#include <optional>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

/// One server-sent event carrying a piece of reply text, optionally naming the model.
std::string delta(const QString& content, const QString& model = {}) {
    // With the content "Hi" and no model this gives data: {"choices":[{"delta":{"content":"Hi"}}]}
    // and a blank line.
    QJsonObject event{
        {QStringLiteral("choices"),
         QJsonArray{QJsonObject{{QStringLiteral("delta"), QJsonObject{{QStringLiteral("content"), content}}}}}}};
    if (!model.isEmpty())
        event.insert(QStringLiteral("model"), model);
    // The compact form keeps the JSON on one line, as a line break would split the data field. The
    // blank line ends the event.
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString() + "\n\n";
}

/// How a scripted stream ends after its events.
enum class StreamEnd { close, holdOpen, cut };

// One write of the chat handler. The bytes need not be exactly one event: a step can hold several
// events, a bare marker or an event broken off in the middle.
struct StreamStep {
    std::string bytes;
    // Waited before the bytes are written. A stream that ends with StreamEnd::cut writes its steps
    // without waiting.
    std::chrono::milliseconds delayBefore{0};
};

// What the callbacks of one request left behind. The result stays empty until the completion has
// run, which lets the partial text callback notice that it was called too late.
struct Outcome {
    std::optional<Result<ChatClient::Reply>> result;
    QStringList partials;
    // Read from the clock given to request(), one entry for each partial text at the same index.
    QList<qint64> partialTimesMs;
    int partialsAfterResult = 0;
    int firstTokens = 0;
};

} // namespace

// Each test scripts the members below, sends a request through m_client and checks what came back.
// The handler set up by serveChat() plays the script on a thread of the HTTP server, while the
// test thread spins its event loop until the completion has filled an Outcome. The script has to
// be in place before the request goes out, because the handler reads it without a lock.
class TestBedrockChat : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared before m_client and so destroyed after it. The client's endpoint refers to these
    // settings: tests change the override after init() has built the client and expect the change
    // to count.
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<test::LoopbackServer> m_server;
    // What the client's key lookup finds at the moment it asks; nullopt means that no key is
    // stored.
    std::optional<QString> m_storedKey;
    std::unique_ptr<ChatClient> m_client;

    // What the chat handler plays for the next request; set by each test.
    std::vector<StreamStep> m_steps;
    // Only matters when m_status is 200, as does m_steps.
    StreamEnd m_end = StreamEnd::close;
    // Any status other than 200 makes the handler send m_errorBody in one piece and leave the
    // scripted stream alone.
    int m_status = 200;
    // init() does not reset the body or its content type, so a test that sets a failing status
    // sets the body as well.
    std::string m_errorBody;
    std::string m_errorContentType = "application/json";
    // Atomic because the test thread sets it while a handler thread is polling it.
    std::atomic_bool m_release{false};

    // Registers the chat route on the current m_server. init() calls it after creating the server
    // and before starting it.
    void serveChat() {
        // Handlers reach the server by its address: cleanup() nulls m_server before the server's destructor
        // stops and joins them, so a stream still open then would read a null m_server.
        test::LoopbackServer* server = m_server.get();
        server->server().Post(
            "/v1/chat/completions", [this, server](const httplib::Request& request, httplib::Response& response) {
                // Recorded before the status is looked at, so requests that are answered with an
                // error show up in seenRequests() too.
                server->seen(request);
                if (m_status != 200) {
                    response.status = m_status;
                    response.set_content(m_errorBody, m_errorContentType.c_str());
                    return;
                }
                // The content providers below run after this handler has returned, so they take
                // copies of the steps and the ending instead of references to locals.
                const std::vector<StreamStep> steps = m_steps;
                const StreamEnd end = m_end;
                if (end == StreamEnd::cut) {
                    // A length the body never reaches: the client cannot mistake the close for the end of the reply.
                    size_t sent = 0;
                    for (const StreamStep& step : steps)
                        sent += step.bytes.size();
                    // If the steps come to 60 bytes, the response announces 4156 and the
                    // connection ends 4096 bytes short.
                    response.set_content_provider(sent + 4096, "text/event-stream",
                                                  [steps](size_t offset, size_t, httplib::DataSink& sink) {
                                                      // The server library asks again as long as the
                                                      // announced length is not reached. An offset above
                                                      // zero means the steps are already out, and
                                                      // returning false then drops the connection.
                                                      if (offset > 0)
                                                          return false;
                                                      for (const StreamStep& step : steps)
                                                          sink.write(step.bytes.data(), step.bytes.size());
                                                      return true;
                                                  });
                    return;
                }
                response.set_chunked_content_provider("text/event-stream",
                                                      [this, server, steps, end](size_t, httplib::DataSink& sink) {
                                                          for (const StreamStep& step : steps) {
                                                              // When pause() returns false the stream is given up
                                                              // at once, without the final chunk that sink.done()
                                                              // would send.
                                                              if (!server->pause(step.delayBefore))
                                                                  return false;
                                                              sink.write(step.bytes.data(), step.bytes.size());
                                                          }
                                                          // A held stream stays silent but connected, checking
                                                          // every 10 ms whether the test has set m_release.
                                                          // After that it ends the same way as
                                                          // StreamEnd::close.
                                                          while (end == StreamEnd::holdOpen && !m_release) {
                                                              if (!server->pause(10ms))
                                                                  return false;
                                                          }
                                                          // Writes the closing chunk, so the HTTP body is
                                                          // complete even if the script had no [DONE]. The
                                                          // client then sees a finished transfer with an
                                                          // unfinished reply, which is a different failure
                                                          // from a lost connection.
                                                          sink.done();
                                                          return true;
                                                      });
            });
    }

    // Builds the standard request. Its callbacks keep references to the outcome and the clock, so
    // both must outlive the request, and the caller has to start the clock before times are
    // recorded.
    ChatClient::Request request(Outcome& outcome, QElapsedTimer& clock) {
        ChatClient::Request request;
        request.transcript = QStringLiteral("Patient seen today.");
        request.systemPrompt = QStringLiteral("Write a note.");
        request.modelId = QStringLiteral("claude-sonnet-4-6");
        request.temperature = 0.3;
        request.apiKey = QStringLiteral("sk-test-123");
        request.onFirstToken = [&outcome]() { ++outcome.firstTokens; };
        request.onPartialText = [&outcome, &clock](const QString& text) {
            outcome.partials.append(text);
            outcome.partialTimesMs.append(clock.elapsed());
            // The completion callback fills the result, so a partial text that finds it set has
            // arrived out of order.
            if (outcome.result)
                ++outcome.partialsAfterResult;
        };
        return request;
    }

    // Sends one request and spins the event loop until it completes. A custom request brings its
    // own callbacks, so the returned Outcome then holds just the result, and partial texts go
    // wherever those callbacks put them.
    Outcome run(std::optional<ChatClient::Request> custom = std::nullopt, CancelToken token = {}) {
        Outcome outcome;
        QElapsedTimer clock;
        clock.start();
        ChatClient::Request chat = custom ? *custom : request(outcome, clock);
        m_client->enhance(chat, token,
                          [&outcome](Result<ChatClient::Reply> result) { outcome.result = std::move(result); });
        (void)QTest::qWaitFor([&outcome]() { return outcome.result.has_value(); }, 10000);
        // Tests dereference the result without checking it first. Turning a missing completion
        // into an error makes them fail with a message instead of reading an empty optional.
        if (!outcome.result)
            outcome.result = Error::failure(QStringLiteral("test: no completion within 10 s"));
        return outcome;
    }

private Q_SLOTS:
    // The order matters: the route is registered before the server starts, the override takes the
    // address of the started server, and the client is built last on settings that already point
    // there.
    void init() {
        m_settings = std::make_unique<Settings>(m_dir.filePath(QStringLiteral("settings.conf")));
        // m_dir lives as long as the test object, so every test opens the same settings file and
        // could find the override of the test before it.
        m_settings->remove(SettingsKeys::bedrockEndpointOverride);
        m_server = std::make_unique<test::LoopbackServer>();
        serveChat();
        m_server->start();
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, m_server->url(QStringLiteral("/")).toString());
        m_storedKey = QStringLiteral("sk-test-123");
        // Any other account name finds nothing, so a client that asked for the wrong account would
        // report a missing key. The lambda reads m_storedKey at each call, which lets a test
        // change the key after init().
        m_client = std::make_unique<ChatClient>(ChatEndpoint::bedrock(*m_settings), [this](const QString& account) {
            return account == QLatin1String("bedrock-api-key") ? m_storedKey : std::nullopt;
        });
        m_steps.clear();
        m_end = StreamEnd::close;
        m_status = 200;
        // Left true by an earlier test, it would end a held stream straight away.
        m_release = false;
    }

    // The client goes first, while the server it talks to and the settings it refers to still
    // exist.
    void cleanup() {
        m_client.reset();
        m_server.reset();
    }

    void streamsReplyAndSendsTheRequestAsAChatCompletion() {
        // Only the first event names a model, and the second carries an empty piece, which must
        // neither change the text nor count as another first token.
        m_steps = {{delta(QStringLiteral("The patient"), QStringLiteral("claude-haiku-4-5"))},
                   {delta(QString())},
                   {delta(QStringLiteral(" is well."))},
                   {"data: [DONE]\n\n"}};
        const Outcome outcome = run();
        QVERIFY(outcome.result->ok());
        QCOMPARE(outcome.result->value().text, QStringLiteral("The patient is well."));
        // The name comes from the stream; the request asked for claude-sonnet-4-6.
        QCOMPARE(outcome.result->value().modelName, QStringLiteral("claude-haiku-4-5"));
        QCOMPARE(outcome.firstTokens, 1);
        // value(0) gives an empty string for an empty list, so a missing partial text fails the
        // comparison instead of asserting inside QList.
        QCOMPARE(outcome.partials.value(0), QStringLiteral("The patient"));

        const auto requests = m_server->seenRequests();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer sk-test-123"));
        QCOMPARE(requests[0].header("Accept"), QByteArray("text/event-stream"));
        QCOMPARE(requests[0].header("Content-Type"), QByteArray("application/json"));
        // Parsed instead of compared as text, so the order and spacing of the JSON fields do not
        // matter.
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object();
        QCOMPARE(body.value(QLatin1String("model")).toString(), QStringLiteral("claude-sonnet-4-6"));
        QCOMPARE(body.value(QLatin1String("temperature")).toDouble(), 0.3);
        QCOMPARE(body.value(QLatin1String("stream")).toBool(), true);
        const QJsonArray messages = body.value(QLatin1String("messages")).toArray();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].toObject(), (QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                                      {QStringLiteral("content"), QStringLiteral("Write a note.")}}));
        QCOMPARE(messages[1].toObject(),
                 (QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                              {QStringLiteral("content"), QStringLiteral("Patient seen today.")}}));
    }

    // Each tail is sent as a step of its own after the text, and has to end the reply whatever its
    // spacing or line ends.
    void streamEndsAtAnyDoneMarker_data() {
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("done with a space") << QByteArray("data: [DONE]\n\n");
        QTest::newRow("done without a space") << QByteArray("data:[DONE]\n\n");
        // The one row with CRLF line ends; the carriage return must not be taken as part of the
        // marker.
        QTest::newRow("done with two spaces") << QByteArray("data:  [DONE]\r\n\r\n");
        QTest::newRow("last line unterminated") << QByteArray("data: [DONE]");
    }
    void streamEndsAtAnyDoneMarker() {
        QFETCH(QByteArray, tail);
        // The first step opens with a comment line and an event field, neither of which is reply
        // text. The piece after the marker must not reach the reply.
        m_steps = {{": keep-alive comment\nevent: message\n" + delta(QStringLiteral("Done."))},
                   {tail.toStdString()},
                   {delta(QStringLiteral(" Never read."))}};
        if (!tail.endsWith('\n')) // an unterminated line is only the last line when nothing follows it
            m_steps.pop_back();
        const Outcome outcome = run();
        QVERIFY(outcome.result->ok());
        QCOMPARE(outcome.result->value().text, QStringLiteral("Done."));
        // No event names a model here, so the reply falls back to the model that was requested.
        QCOMPARE(outcome.result->value().modelName, QStringLiteral("claude-sonnet-4-6"));
    }

    // Has two phases. While the stream is held open the first words must already arrive, which
    // shows that the client does not wait for the whole body. Once released, the transfer ends
    // properly but without [DONE], and the text received so far must be reported as cut off.
    void streamLeftOpenIsReadAsItArrivesAndAClosedOneWithoutItsEndIsCutOff() {
        m_steps = {{delta(QStringLiteral("First words"))}};
        m_end = StreamEnd::holdOpen;
        // Sent without run(), because the test has to look at the outcome between the first
        // partial text and the completion.
        Outcome outcome;
        QElapsedTimer clock;
        clock.start();
        m_client->enhance(request(outcome, clock), {},
                          [&outcome](Result<ChatClient::Reply> r) { outcome.result = std::move(r); });
        QTRY_COMPARE_WITH_TIMEOUT(outcome.partials, QStringList{QStringLiteral("First words")}, 5000);
        // The text was delivered while the request was still running.
        QVERIFY(!outcome.result);
        m_release = true;
        QTRY_VERIFY_WITH_TIMEOUT(outcome.result.has_value(), 5000);
        QVERIFY(!outcome.result->ok());
        QCOMPARE(outcome.result->error().message, ChatErrors::bedrock().cutOffReply().message);
    }

    void aByteOrderMarkBeforeTheStreamIsSkipped() {
        // The three bytes of a UTF-8 byte order mark stand directly before "data:". Read as part
        // of the line, they would hide the field name and "Alpha" would be missing from the reply.
        m_steps = {{"\xEF\xBB\xBF" + delta(QStringLiteral("Alpha"))},
                   {delta(QStringLiteral(" beta")), 50ms},
                   {"data: [DONE]\n\n"}};
        const Outcome outcome = run();
        // error() is only read when the result is not ok; the message argument is guarded for the
        // passing case.
        QVERIFY2(outcome.result->ok(), qPrintable(outcome.result->ok() ? QString() : outcome.result->error().message));
        QCOMPARE(outcome.result->value().text, QStringLiteral("Alpha beta"));
        QCOMPARE(outcome.partials.value(0), QStringLiteral("Alpha"));
        QCOMPARE(outcome.firstTokens, 1);
    }

    void doneCompletesWhileTheServerKeepsTheStreamOpen() {
        // Text and marker arrive in one write, after which the server sends nothing more and does
        // not close.
        m_steps = {{delta(QStringLiteral("All said.")) + "data: [DONE]\n\n"}};
        m_end = StreamEnd::holdOpen;
        const Outcome outcome = run();
        QVERIFY(outcome.result->ok());
        QCOMPARE(outcome.result->value().text, QStringLiteral("All said."));
        // Nobody released the stream, so the completion was brought about by the marker and not by
        // the end of the body.
        QVERIFY(!m_release);
    }

    void partialTextIsPassedOnAtMostEveryEightyMilliseconds() {
        // The 25 pieces are 15 ms apart, about 375 ms in all. At one partial text per 80 ms that
        // leaves room for around five, far fewer than the pieces sent.
        for (int i = 0; i < 25; ++i)
            m_steps.push_back({delta(QStringLiteral("w%1 ").arg(i)), 15ms});
        m_steps.push_back({"data: [DONE]\n\n"});
        const Outcome outcome = run();
        QVERIFY(outcome.result->ok());
        // The first piece is passed on alone, without waiting for an interval to fill.
        QCOMPARE(outcome.partials.first(), QStringLiteral("w0 "));
        QVERIFY2(outcome.partials.size() < 25, qPrintable(QString::number(outcome.partials.size())));
        for (qsizetype i = 1; i < outcome.partialTimesMs.size(); ++i) {
            // The limit sits 2 ms below the interval of 80 ms, which leaves some room for timers
            // and for times cut to whole milliseconds.
            QVERIFY2(
                outcome.partialTimesMs[i] - outcome.partialTimesMs[i - 1] >= 78,
                qPrintable(QStringLiteral("gap %1 ms").arg(outcome.partialTimesMs[i] - outcome.partialTimesMs[i - 1])));
            // Each partial text is the whole reply so far, not just the new pieces: "w0 " is
            // followed by something like "w0 w1 w2 ".
            QVERIFY(outcome.partials[i].startsWith(outcome.partials[i - 1]));
        }
        QVERIFY(outcome.result->value().text.startsWith(outcome.partials.last()));
    }

    // Thousands of pieces as fast as the client reads them: a few posts reach this thread, the partial texts all
    // come before the completion, and the reply is the whole text.
    void aFloodOfPiecesCrossesInFewPostsAndTheReplyIsWhole() {
        QString whole;
        std::string burst;
        for (int i = 0; i < 5000; ++i) {
            const QString piece = QStringLiteral("w%1 ").arg(i);
            // Kept alongside the events as the expected reply, so a lost, doubled or swapped piece
            // shows up in the comparison.
            whole += piece;
            burst += delta(piece);
        }
        m_steps = {{burst}, {"data: [DONE]\n\n"}};
        // Qt delivers a queued call to another thread as a MetaCall event, so these events stand
        // for the hops from the client's thread to this one. The optional lets the counter be
        // removed as soon as the run is over.
        std::optional<test::EventCount> posts;
        posts.emplace(*QCoreApplication::instance(), QEvent::MetaCall);
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = run();
        // Taken right after the run, so the time spent on the checks does not raise the number of
        // posts allowed.
        const qint64 elapsed = clock.elapsed();
        // The bound checked below grows with time and not with pieces: a run of 400 ms may post 3
        // + 400 / 80 = 8 times for 5000 pieces.
        const int posted = posts->count();
        posts.reset();
        QVERIFY(outcome.result->ok());
        QCOMPARE(outcome.result->value().text, whole);
        QVERIFY(!outcome.partials.isEmpty());
        for (const QString& partial : outcome.partials)
            QVERIFY(whole.startsWith(partial));
        QCOMPARE(outcome.partialsAfterResult, 0);
        // The first token, the completion and one post per interval of the stream.
        QVERIFY2(posted <= 3 + elapsed / 80, qPrintable(QStringLiteral("%1 posts in %2 ms").arg(posted).arg(elapsed)));
    }

    void aPartialTextStillWaitingAtTheEndComesBeforeTheCompletion() {
        // The second piece shares its write with the marker, so the reply ends with no further
        // interval in which its partial text could go out.
        m_steps = {{delta(QStringLiteral("First"))}, {delta(QStringLiteral(" and last")) + "data: [DONE]\n\n", 200ms}};
        const Outcome outcome = run();
        QVERIFY(outcome.result->ok());
        // Both the early text and the complete one are delivered; the end of the stream does not
        // swallow the last partial text.
        QCOMPARE(outcome.partials, (QStringList{QStringLiteral("First"), QStringLiteral("First and last")}));
        QCOMPARE(outcome.partialsAfterResult, 0);
    }

    // For a status other than 200 the body is the error response. For 200 it is played as the
    // stream, in a single step.
    void failuresCarryTheirDescriptions_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("401 with a message")
            << 401 << QByteArray(R"({"error": {"message": "Invalid key."}})")
            << QStringLiteral("Bedrock rejected the request (HTTP 401). Invalid key. The transcript was not enhanced.");
        // The error budget keeps the first 4 KiB: the reason before the padding is in it.
        QTest::newRow("401 with a message and 5 KiB after it")
            << 401
            << QByteArray("{\"error\": {\"type\": \"auth\", \"message\": \"Key expired on 1 May \\\"AU\\\".\"}, "
                          "\"trace\": \"") +
                   QByteArray(5 * 1024, 'x') + "\"}"
            << QStringLiteral("Bedrock rejected the request (HTTP 401). Key expired on 1 May \"AU\". The transcript "
                              "was not enhanced.");
        // The body is not JSON and yields no reason, so the message falls back to the hint about
        // the API key.
        QTest::newRow("403 with html")
            << 403 << QByteArray("<html>Forbidden</html>")
            << QStringLiteral("Bedrock rejected the request (HTTP 403). Check the API key in Settings \u25B8 LLM. "
                              "The transcript was not enhanced.");
        // The status alone decides the message; the empty object has no reason to add.
        QTest::newRow("429") << 429 << QByteArray("{}")
                             << QStringLiteral("Bedrock rate limit reached. Wait a moment and try again \u2014 the "
                                               "transcript was not enhanced.");
        QTest::newRow("500") << 500 << QByteArray("oops")
                             << QStringLiteral("Bedrock request failed (HTTP 500). The transcript was not enhanced.");
        // A proper end without any text is a failure, not an empty reply.
        QTest::newRow("only done") << 200 << QByteArray("data: [DONE]\n\n")
                                   << QStringLiteral(
                                          "Bedrock returned an unexpected response. The transcript was not enhanced.");
        // Four events without usable text: broken JSON, an array instead of an object, no choices,
        // and content that is a number. The missing [DONE] does not turn this into a cut-off
        // reply, since no text was received.
        QTest::newRow("malformed events only")
            << 200
            << QByteArray("data: {not json\n\ndata: [1,2]\n\ndata: {\"choices\": []}\n\ndata: {\"choices\": "
                          "[{\"delta\": {\"content\": 5}}]}\n\n")
            << QStringLiteral("Bedrock returned an unexpected response. The transcript was not enhanced.");
        // The finish reason "length" says that the model ran into its token limit, so the text
        // before it must not pass as a whole note.
        QTest::newRow("cut for length")
            << 200
            << QByteArray(
                   "data: {\"choices\": [{\"delta\": {\"content\": \"Plan:\"}, \"finish_reason\": \"length\"}]}\n\n")
            << QStringLiteral("Bedrock's reply was cut off before it finished, so the note would be incomplete. The "
                              "transcript was not enhanced.");
        // The transfer itself ends normally, but the last event stops in the middle of its JSON
        // and no marker follows.
        QTest::newRow("cut inside an event")
            << 200
            << QByteArray(delta(QStringLiteral("Plan:")).c_str()) +
                   "data: {\"choices\": [{\"delta\": {\"content\": \" Review"
            << QStringLiteral("Bedrock's reply was cut off before it finished, so the note would be incomplete. The "
                              "transcript was not enhanced.");
        // The error outweighs the text that came before it: "Partial" is not handed over as a
        // reply. The escaped quotes must come out as plain ones in the message.
        QTest::newRow("error event after text")
            << 200
            << QByteArray(delta(QStringLiteral("Partial")).c_str()) +
                   "data: {\"error\": {\"message\": \"throttled \\\"now\\\"\"}}\n\n"
            << QStringLiteral("Bedrock reported an error while writing the reply: \u201Cthrottled \"now\"\u201D. The "
                              "transcript was not enhanced; try again later.");
    }
    void failuresCarryTheirDescriptions() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_status = status;
        // Set as error body and as stream alike; the handler uses the one that the status calls
        // for.
        m_errorBody = body.toStdString();
        m_errorContentType = body.startsWith('<') ? "text/html" : "application/json";
        m_steps = {{body.toStdString()}};
        const Outcome outcome = run();
        QVERIFY(!outcome.result->ok());
        QCOMPARE(outcome.result->error().message, message);
        // Callers can tell a failure from a cancelled request, so none of these may look like one.
        QVERIFY(!outcome.result->error().isCancellation());
    }

    void connectionCutMidStreamIsAFailureNotAReply() {
        m_steps = {{delta(QStringLiteral("Half a note"))}};
        // The body stops short of its announced length. Unlike a transfer that ends properly
        // without [DONE], this must be reported as a lost connection.
        m_end = StreamEnd::cut;
        const Outcome outcome = run();
        QVERIFY(!outcome.result->ok());
        QVERIFY(!outcome.result->error().isCancellation());
        QCOMPARE(
            outcome.result->error().message,
            QStringLiteral(
                "The request to Bedrock failed: The connection to the server was lost during the "
                "reply. The transcript was not enhanced. Retry, or choose another back end in Settings \u25B8 LLM."));
    }

    void cancellingMidStreamEndsWithACancellation() {
        m_steps = {{delta(QStringLiteral("Started"))}};
        // Held open so that the request cannot complete by itself before the cancellation takes
        // effect.
        m_end = StreamEnd::holdOpen;
        CancelToken token;
        Outcome outcome;
        QElapsedTimer clock;
        clock.start();
        auto chat = request(outcome, clock);
        // Replaces the recording callback with one that cancels from inside the delivery of a
        // partial text. The token is captured by value: cancelling the copy has to reach the one
        // handed to enhance().
        chat.onPartialText = [&outcome, token](const QString& text) {
            outcome.partials.append(text);
            token.cancel();
        };
        m_client->enhance(chat, token, [&outcome](Result<ChatClient::Reply> r) { outcome.result = std::move(r); });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.result.has_value(), 5000);
        QVERIFY(!outcome.result->ok());
        QVERIFY(outcome.result->error().isCancellation());
    }

    void silentServerTimesOut() {
        // The first event would come after 3 s, ten times the timeout set below, so the client has
        // to give up by itself.
        m_steps = {{delta(QStringLiteral("late")), 3000ms}};
        m_client->setTimeoutsForTesting(300ms, 300ms);
        const Outcome outcome = run();
        QVERIFY(!outcome.result->ok());
        QCOMPARE(outcome.result->error().message,
                 QStringLiteral("The request to Bedrock failed: The request timed out. The transcript was not "
                                "enhanced. Retry, or choose another back end in Settings \u25B8 LLM."));
    }

    void slowButSteadyStreamIsNotCutByTheTimeout() {
        // Five waits of 250 ms make 1250 ms, three times the timeout, yet no single gap reaches
        // 400 ms. The timeout must therefore measure silence and not the length of the whole
        // reply.
        m_client->setTimeoutsForTesting(400ms, 400ms);
        for (int i = 0; i < 4; ++i)
            m_steps.push_back({delta(QStringLiteral("x")), 250ms});
        m_steps.push_back({"data: [DONE]\n\n", 250ms});
        const Outcome outcome = run();
        QVERIFY(outcome.result->ok());
        QCOMPARE(outcome.result->value().text, QStringLiteral("xxxx"));
    }

    void refusedBeforeAnythingIsSent_data() {
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("message");
        // The rows are built before init() starts a server, so its address is not known yet. This
        // marker tells the test to keep the override that init() has set.
        const QString server = QStringLiteral("<server>");
        QTest::newRow("empty key") << QString() << server << ChatErrors::bedrock().missingKey().message;
        // Put into a header as it is, the line break would end the Authorization line and start a
        // header of its own.
        QTest::newRow("key with a line break")
            << QStringLiteral("sk\r\nX-Evil: 1") << server << ChatErrors::bedrock().unusableKey().message;
        // Plain http is refused for a remote host but accepted for loopback addresses, which the
        // other tests here depend on.
        QTest::newRow("plain http to a remote host") << QStringLiteral("sk") << QStringLiteral("http://example.com/")
                                                     << ChatEndpoint::refusedOverrideError().message;
        QTest::newRow("other scheme") << QStringLiteral("sk") << QStringLiteral("ftp://127.0.0.1/")
                                      << ChatEndpoint::refusedOverrideError().message;
        QTest::newRow("not a url") << QStringLiteral("sk") << QStringLiteral("::not a url::")
                                   << ChatEndpoint::refusedOverrideError().message;
        // Refused although the scheme is https.
        QTest::newRow("credentials in the url")
            << QStringLiteral("sk") << QStringLiteral("https://user:pw@example.com/")
            << ChatEndpoint::refusedOverrideError().message;
    }
    void refusedBeforeAnythingIsSent() {
        QFETCH(QString, apiKey);
        QFETCH(QString, endpoint);
        QFETCH(QString, message);
        if (endpoint != QLatin1String("<server>"))
            m_settings->setValue(SettingsKeys::bedrockEndpointOverride, endpoint);
        // Only gives the callbacks something to refer to. The result to check is the one run()
        // returns.
        Outcome outcome;
        QElapsedTimer clock;
        auto chat = request(outcome, clock);
        chat.apiKey = apiKey;
        const Outcome result = run(chat);
        QVERIFY(!result.result->ok());
        QCOMPARE(result.result->error().message, message);
        // In the rows about the key the endpoint is still this server, so an empty list shows that
        // the key was refused before a request went out.
        QVERIFY(m_server->seenRequests().empty());
    }

    void endpointIsTheOverrideOrTheDefault_data() {
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("expected");
        // An empty override counts as none and leaves the built-in address.
        QTest::newRow("unset") << QString() << QStringLiteral("https://bedrock-proxy.vantrel.app/v1/chat/completions");
        // The slash at the end is not doubled when the path is appended.
        QTest::newRow("https with slash") << QStringLiteral("https://proxy.example.org/")
                                          << QStringLiteral("https://proxy.example.org/v1/chat/completions");
        // A path in the override is kept, and the completions path goes after it.
        QTest::newRow("https with path") << QStringLiteral("https://proxy.example.org/llm")
                                         << QStringLiteral("https://proxy.example.org/llm/v1/chat/completions");
        QTest::newRow("loopback http") << QStringLiteral("http://localhost:8080")
                                       << QStringLiteral("http://localhost:8080/v1/chat/completions");
        QTest::newRow("loopback ipv6") << QStringLiteral("http://[::1]:8080/")
                                       << QStringLiteral("http://[::1]:8080/v1/chat/completions");
    }
    void endpointIsTheOverrideOrTheDefault() {
        QFETCH(QString, override);
        QFETCH(QString, expected);
        // Changed after the client was built, so endpoint() must see the current setting and not
        // the one from init().
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, override);
        const Result<QUrl> url = m_client->endpoint().completionsUrl();
        QVERIFY(url.ok());
        QCOMPARE(url.value().toString(), expected);
    }

    void connectionTestMapsEachOutcome_data() {
        QTest::addColumn<QString>("storedKey"); // null: nothing stored
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        using Kind = ChatClient::KeyStatus::Kind;
        // The stored key has a space before it and a line feed after it. The header is expected
        // without them, so the check also covers trimming.
        const QString key = QStringLiteral(" sk-test-123\n");
        QTest::newRow("no key") << QString() << 200 << int(Kind::missing) << QString();
        QTest::newRow("valid") << key << 200 << int(Kind::valid) << QString();
        QTest::newRow("401") << key << 401 << int(Kind::invalid)
                             << QStringLiteral("Key rejected \u2014 check the value in Settings.");
        QTest::newRow("403") << key << 403 << int(Kind::invalid)
                             << QStringLiteral("Key rejected \u2014 check the value in Settings.");
        QTest::newRow("429") << key << 429 << int(Kind::invalid)
                             << QStringLiteral("Rate limited \u2014 try again shortly.");
        QTest::newRow("500") << key << 500 << int(Kind::invalid) << QStringLiteral("Endpoint returned HTTP 500.");
    }
    void connectionTestMapsEachOutcome() {
        QFETCH(QString, storedKey);
        QFETCH(int, status);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        // A null string in the row stands for no stored key; an empty one would be stored as an
        // empty key.
        m_storedKey = storedKey.isNull() ? std::nullopt : std::optional<QString>(storedKey);
        m_status = status;
        m_errorBody = "{}";
        // Played as the body for status 200. It holds no reply text, so the key counts as valid
        // because of the status and not because of what the model wrote.
        m_steps = {{"{}"}};
        std::optional<ChatClient::KeyStatus> result;
        m_client->checkKey([&result](ChatClient::KeyStatus s) { result = s; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
        QCOMPARE(int(result->kind), kind);
        QCOMPARE(result->reason, reason);
        const auto requests = m_server->seenRequests();
        // Without a key the check has to answer by itself, and the server sees nothing.
        QCOMPARE(requests.size(), size_t(storedKey.isNull() ? 0 : 1));
        if (!storedKey.isNull()) {
            QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer sk-test-123"));
            QVERIFY(requests[0].header("Accept").isEmpty());
            const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object();
            // The check asks for a single token and no stream, which keeps it small: it needs the
            // status and not a reply.
            QCOMPARE(body.value(QLatin1String("max_tokens")).toInt(), 1);
            QVERIFY(!body.contains(QLatin1String("stream")));
        }
    }

    void connectionTestReportsANetworkError() {
        // Nothing is expected to listen on port 1, so the connection fails. The address is
        // loopback and passes the rule for plain http, which lets the check get as far as
        // connecting.
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, QStringLiteral("http://127.0.0.1:1/"));
        std::optional<ChatClient::KeyStatus> result;
        m_client->checkKey([&result](ChatClient::KeyStatus s) { result = s; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
        QCOMPARE(int(result->kind), int(ChatClient::KeyStatus::Kind::invalid));
        QCOMPARE(result->reason, QStringLiteral("Network error: Could not connect to the server."));
    }
};

// Creates a QCoreApplication without a GUI, which gives the waits above an event loop to spin.
QTEST_GUILESS_MAIN(TestBedrockChat)
#include "TestBedrockChat.moc"
