// SPDX-License-Identifier: GPL-3.0-or-later
// The cloud back ends with the privacy pre-pass, against loopback servers playing the Bedrock proxy and
// OpenRouter: what leaves the machine, what comes back, and what is refused.
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "enhance/BedrockEnhanceProvider.h"
#include "enhance/CloudBoundText.h"
#include "enhance/CloudEnhanceProvider.h"
#include "support/BedrockProxy.h"
#include "support/FakeAnalysisModel.h"
#include "support/LoopbackServer.h"
#include "support/PrivacyCorpus.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <functional>
#include <httplib.h>

using namespace vantrel;
using test::CorpusDictation;
using test::FakeAnalysisModel;

namespace {

/// An on-device model that finds every name and address of the corpus standing in the chunk.
FakeAnalysisModel corpusModel() {
    // Every chunk is searched for the names and addresses of all the dictations, not just the one
    // being sent, so one model serves the whole corpus. The chunk index the callback is given
    // plays no part.
    return FakeAnalysisModel([](const QString& chunk, int) -> GenerationResult {
        QList<test::ModelSpan> found;
        for (const CorpusDictation& dictation : test::privacyCorpus()) {
            for (const DetectedSpan& span : dictation.gold) {
                // Phone numbers, dates of birth and card numbers are deliberately not reported.
                // They can only be hidden by the pattern sweep, so a test that finds none of them
                // in the sent body exercises both halves of the pre-pass.
                const bool contextual = span.type == SpanCategory::personName || span.type == SpanCategory::address;
                if (contextual && chunk.contains(span.text))
                    found.append({rawValue(span.type), span.text, {}});
            }
        }
        return test::analysisJson(found);
    });
}

// Declared ahead of its definition because the route handler inside OpenRouter calls it.
QString userMessage(const std::string& body);

/// OpenRouter's completions route, answering every request with `reply`, or with what `answer` makes of the
/// request's user message.
class OpenRouter {
public:
    // Delegates to the callback constructor with a lambda that holds its own copy of `reply` and
    // ignores the user message, so both forms share one route handler.
    explicit OpenRouter(const QString& reply) : OpenRouter([reply](const QString&) { return reply; }) {}
    explicit OpenRouter(std::function<QString(const QString& userMessage)> answer) {
        // The route is registered before the server starts. The handler keeps `this` and a copy of
        // `answer`, so the object has to stay where it was built for as long as requests can
        // arrive.
        m_server.server().Post("/api/v1/chat/completions",
                               [this, answer](const httplib::Request& request, httplib::Response& response) {
                                   // The request is recorded before the reply is made, so a test
                                   // that has its response in hand can already read that request
                                   // from requests().
                                   m_server.seen(request);
                                   const QString reply = answer(userMessage(request.body));
                                   // The provider reads the text from choices[0].message.content,
                                   // so the reply is built in that nesting.
                                   const QJsonObject message{{"content", reply}};
                                   // The model named here differs from the one the tests ask for,
                                   // which lets the letter test tell a label taken from the
                                   // request from one taken from the reply.
                                   const QJsonObject body{{"model", "openai/gpt-5"},
                                                          {"choices", QJsonArray{QJsonObject{{"message", message}}}}};
                                   response.set_content(QJsonDocument(body).toJson().toStdString(), "application/json");
                               });
        m_server.start();
    }
    QUrl origin() const { return QUrl(m_server.origin()); }
    std::vector<test::LoopbackServer::Request> requests() const { return m_server.seenRequests(); }

private:
    test::LoopbackServer m_server;
};

// The key source for both providers. It gives the same key whatever it is asked for, so no test
// can stop early for want of one.
std::optional<QString> keys(const QString&) { return QStringLiteral("test-key"); }

/// The user message of a request the application sent.
QString userMessage(const std::string& body) {
    // A body that is not a JSON object, or has no messages, ends up as an empty array here. The
    // function then returns an empty string instead of failing.
    const QJsonArray messages =
        QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value(QLatin1String("messages")).toArray();
    for (const QJsonValue& message : messages) {
        // The first message with the user role wins. The system prompt is passed over, so tests
        // compare the transcript text alone.
        if (message.toObject().value(QLatin1String("role")).toString() == QLatin1String("user"))
            return message.toObject().value(QLatin1String("content")).toString();
    }
    return {};
}

/// An on-device check that reports `names` as persons wherever they stand in the chunk, and nothing else.
FakeAnalysisModel checkFinding(const QStringList& names) {
    // The names are copied into the lambda because the model outlives the caller's list. With an
    // empty list the check runs and succeeds but reports nobody, which is a different case from a
    // check that is unavailable or fails.
    return FakeAnalysisModel([names](const QString& chunk, int) -> GenerationResult {
        QList<test::ModelSpan> found;
        for (const QString& name : names) {
            // The match is exact, down to case, accents and apostrophes. A longer name is reported
            // only as a whole: given "Tomas Tran", a later "Tomas" alone is not reported, and
            // covering it is left to the code under test.
            if (chunk.contains(name))
                found.append({QStringLiteral("personName"), name, {}});
        }
        return test::analysisJson(found);
    });
}

} // namespace

// Each test drives a real provider through enhance() against a loopback server, then compares
// three things: the body the server received, the response handed back, and the progress stages in
// between. The members are rebuilt by init() before every test function and every data row, so a
// test may change them freely.
class TestCloudPrivacy : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    // setAvailable() and setAnswer() are called after m_cloudText was built from this model, and
    // the tests rely on the change taking effect there. A test that assigns a whole new model
    // builds m_cloudText again afterwards.
    FakeAnalysisModel m_model;
    // Shared by the Bedrock and OpenRouter providers, so both get the same redaction, refusals and
    // session patient. It is built from the settings and the model, and is therefore declared
    // after them and destroyed before them.
    std::unique_ptr<CloudBoundText> m_cloudText;
    // The stages reported during the latest enhance() call only, in the order they arrived.
    QStringList m_progress;

    // Turns the provider's callback interface into a plain call that returns the result. The two
    // flags stand for the clinician's answers to a refusal: `patternOnly` accepts a send without a
    // working name check, and `hideNameLikeWords` has the words that look like names hidden as
    // well.
    Result<EnhanceResponse> enhance(EnhanceProvider& provider, const QString& transcript, bool patternOnly = false,
                                    bool hideNameLikeWords = false) {
        m_progress.clear();
        EnhanceRequest request;
        request.transcript = transcript;
        request.systemPrompt = QStringLiteral("Write a note.");
        request.modelId = QStringLiteral("claude-sonnet-4-6");
        request.allowPatternOnlyRedaction = patternOnly;
        request.hideNameLikeWords = hideNameLikeWords;
        request.onPrivacyProgress = [this](const std::optional<QString>& stage) {
            // An absent stage is recorded as an empty string. The lists compared in the tests hold
            // no empty entry, so an absent stage reported during those runs would make them fail.
            m_progress.append(stage.value_or(QString()));
        };
        // Being empty means the callback has not run yet. A callback that delivered an error still
        // fills it, so a refusal ends the wait at once instead of running into the timeout.
        std::optional<Result<EnhanceResponse>> outcome;
        provider.enhance(request, CancelToken(), [&](Result<EnhanceResponse> r) { outcome = std::move(r); });
        // qWaitFor keeps the event loop turning while it waits, so replies and callbacks that
        // depend on the loop can be delivered. After ten seconds without a callback the test gets
        // an ordinary failed result.
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10'000))
            return Error::failure(QStringLiteral("no answer"));
        return *outcome;
    }

    /// The gold identifiers of `dictation` that stand in `body`.
    static QStringList leaked(const CorpusDictation& dictation, const QByteArray& body) {
        // The body is parsed and written out again so that characters the sender escaped are
        // compared in one uniform form. A body that does not parse gives an empty list, and the
        // Bedrock test's separate check for [PERSON_1] rules that case out.
        const QString sent = QJsonDocument::fromJson(body).toJson();
        QStringList out;
        for (const DetectedSpan& span : dictation.gold) {
            // The comparison is exact and case-sensitive, and the results keep the order of the
            // gold list, which lets a test compare them with a fixed list.
            if (sent.contains(span.text))
                out.append(span.text);
        }
        return out;
    }

private Q_SLOTS:
    void init() {
        // A fresh file name for each run keeps the settings one test writes from reaching the
        // next, although all of them share the temporary directory.
        m_settings =
            std::make_unique<Settings>(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".conf"));
        // Redaction is switched on explicitly, so the tests do not depend on the default. The two
        // tests that need it off set it themselves.
        m_settings->setValue(SettingsKeys::redactPII, true);
        // The corpus model has to be in place before m_cloudText is built from it on the following
        // line.
        m_model = corpusModel();
        m_cloudText = std::make_unique<CloudBoundText>(*m_settings, m_model.model());
    }

    // Sends the whole corpus through one provider, so placeholders must start again at [PERSON_1]
    // for each dictation. The sent bodies are checked inside the loop, the restored reply
    // afterwards on the first dictation.
    void bedrockSendsNoCorpusIdentifierAndRestoresTheReply() {
        test::BedrockProxy proxy(QStringLiteral("[PERSON_1] was reviewed; call [PHONE_1]."));
        QVERIFY(proxy.start());
        // The address is known once the proxy has started, and it has to be in the settings before
        // the first request goes out.
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
        BedrockEnhanceProvider provider(*m_settings, *m_cloudText, keys);
        const QList<CorpusDictation> corpus = test::privacyCorpus();
        for (const CorpusDictation& dictation : corpus) {
            const Result<EnhanceResponse> response = enhance(provider, dictation.text);
            // The message argument may be evaluated even when the check passes, so error() is
            // reached only when there is an error to read.
            QVERIFY2(response, qPrintable(response ? QString() : response.error().message));
            QCOMPARE(leaked(dictation, proxy.body()), QStringList{});
            QVERIFY(proxy.body().contains("[PERSON_1]"));
        }
        // One request per dictation: a retry or an extra call would show up here. The count is
        // taken before the first dictation is sent once more below.
        QCOMPARE(proxy.requestCount(), corpus.size());

        const Result<EnhanceResponse> first = enhance(provider, corpus.first().text);
        QCOMPARE(first.value().enhancedText, QStringLiteral("Delphine Arkwright was reviewed; call 0438 112 907."));
        QCOMPARE(first.value().warning, std::nullopt);
        // The five are the name and the address reported by the model plus three identifiers found
        // by patterns. The pattern-only test sends the same dictation and counts just those three.
        QCOMPARE(first.value().privacyMetrics->entityCount, 5);
        QCOMPARE(first.value().piiSpans.size(), 5);
        // The whole list is compared, so a stage that is added, dropped, reworded or moved fails
        // the test. Restoring comes after the response because the values behind the placeholders
        // stay on this machine.
        QCOMPARE(m_progress, (QStringList{"Regex PII sweep", "Privacy scan (on-device) \u00B7 chunk 1/1",
                                          "Redacting 5 PII entities", "Sending redacted transcript to cloud",
                                          "Receiving response\u2026", "Restoring entities locally"}));
    }

    // The same guarantee over the other transport, which takes its address as a constructor
    // argument instead of from the settings.
    void openRouterSendsNoCorpusIdentifierAndRestoresTheReply() {
        // One fixed reply serves all the dictations. The first of them names a single person and
        // so never issues [PERSON_2]; the request must succeed all the same.
        OpenRouter server(QStringLiteral("Dear [PERSON_2], re [PERSON_1] ([DOB_1])."));
        CloudEnhanceProvider provider(*m_cloudText, keys, server.origin());
        const QList<CorpusDictation> corpus = test::privacyCorpus();
        for (const CorpusDictation& dictation : corpus) {
            const Result<EnhanceResponse> response = enhance(provider, dictation.text);
            QVERIFY2(response, qPrintable(response ? QString() : response.error().message));
            // back() is the request just sent, since the server keeps the earlier ones too.
            QCOMPARE(leaked(dictation, QByteArray::fromStdString(server.requests().back().body)), QStringList{});
        }
        // The fourth dictation names the referrer, then the patient.
        const Result<EnhanceResponse> letter = enhance(provider, corpus.at(3).text);
        // Numbers follow the order of mention, so [PERSON_1] is Dr Ingrid Halvorsen and [PERSON_2]
        // is Kenji Abernethy. The reply uses them the other way round, which shows that values are
        // put back by number and not by position.
        QCOMPARE(letter.value().enhancedText,
                 QStringLiteral("Dear Kenji Abernethy, re Dr Ingrid Halvorsen (21 March 1990)."));
        // The label is the model that was asked for, although the server's reply names
        // "openai/gpt-5".
        QCOMPARE(letter.value().modelLabel, QStringLiteral("claude-sonnet-4-6"));
    }

    // With redaction on, no model and no consent to a pattern-only send, both providers must
    // refuse before they contact the server.
    void withoutTheOnDeviceModelNothingIsSent() {
        m_model.setAvailable(false);
        test::BedrockProxy proxy(QStringLiteral("unused"));
        QVERIFY(proxy.start());
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
        BedrockEnhanceProvider bedrock(*m_settings, *m_cloudText, keys);
        OpenRouter openRouter(QStringLiteral("unused"));
        CloudEnhanceProvider cloud(*m_cloudText, keys, openRouter.origin());
        // The casts give both elements the same type; the loop could not deduce an initializer
        // list from two different pointer types.
        for (EnhanceProvider* provider :
             {static_cast<EnhanceProvider*>(&bedrock), static_cast<EnhanceProvider*>(&cloud)}) {
            const Result<EnhanceResponse> response = enhance(*provider, test::privacyCorpus().first().text);
            QVERIFY(!response);
            // The detail is the fixed mark of a transcript that was held back. The message that
            // follows is the wording shown to the user, so only its opening is compared.
            QCOMPARE(response.error().detail, CloudBoundText::notSentDetail());
            QVERIFY(response.error().message.startsWith(QStringLiteral("The transcript was not sent to the cloud")));
            QVERIFY(!m_progress.contains(QStringLiteral("Sending redacted transcript to cloud")));
        }
        // The servers themselves confirm the refusal: neither received a request, not even one
        // without the transcript.
        QCOMPARE(proxy.requestCount(), 0);
        QVERIFY(openRouter.requests().empty());
    }

    void aFailingOnDeviceCheckAlsoStopsTheSend() {
        // The model stays available but every chunk ends in an error. This takes a different path
        // from a missing model and needs different advice in the message.
        m_model.setAnswer([](const QString&, int) -> GenerationResult {
            return GenerationError{GenerationError::Kind::failed, QStringLiteral("decode"),
                                   Error::failure(QStringLiteral("Decoding failed."))};
        });
        OpenRouter openRouter(QStringLiteral("unused"));
        CloudEnhanceProvider cloud(*m_cloudText, keys, openRouter.origin());
        const Result<EnhanceResponse> response = enhance(cloud, test::privacyCorpus().first().text);
        QVERIFY(!response);
        QVERIFY2(response.error().message.contains(QStringLiteral("(Decoding failed.)")),
                 qPrintable(response.error().message));
        // Checked before the second call below, which does send.
        QVERIFY(openRouter.requests().empty());
        // The model is there and ran: the step is to try again, not to download it.
        QVERIFY2(!response.error().message.contains(QStringLiteral("Download")), qPrintable(response.error().message));
        QVERIFY(response.error().message.contains(QStringLiteral("Try again")));
        // The same failure with consent given: the pattern sweep alone now suffices for sending,
        // and the failure's reason moves from the refusal into the warning.
        const Result<EnhanceResponse> sent = enhance(cloud, test::privacyCorpus().first().text, true);
        QVERIFY(sent);
        // The search is case-sensitive, hence the small letter here: the warning has the word in
        // mid-sentence, as the pattern-only test shows, while the refusal above is searched for it
        // capitalised.
        QVERIFY2(!sent.value().warning->contains(QStringLiteral("download")), qPrintable(*sent.value().warning));
        QVERIFY(sent.value().warning->contains(QStringLiteral("could not finish (Decoding failed.)")));
    }

    void aPatternOnlySendCarriesTheWarning() {
        // The model is missing, but consent is passed to enhance() below, so the text goes out
        // with only the pattern sweep applied.
        m_model.setAvailable(false);
        OpenRouter openRouter(QStringLiteral("Seen."));
        CloudEnhanceProvider cloud(*m_cloudText, keys, openRouter.origin());
        const CorpusDictation dictation = test::privacyCorpus().first();
        const Result<EnhanceResponse> response = enhance(cloud, dictation.text, true);
        QVERIFY(response);
        // The full wording is compared because it is what tells the clinician what may have been
        // sent. The count of 3 covers the pattern finds; the name and the address are not in it.
        QCOMPARE(response.value().warning,
                 QStringLiteral("Names and addresses may have been sent to the cloud. The on-device check that finds "
                                "them is not available on this computer, so only details with a fixed form (phone "
                                "numbers, email addresses, dates of birth, Medicare numbers, record numbers) were "
                                "looked for: 3 were "
                                "found and hidden. Check the note before you share it; to have names found next time, "
                                "download the local model."));
        // The patterns' identifiers stayed home; the name went, which is what the warning says.
        QCOMPARE(leaked(dictation, QByteArray::fromStdString(openRouter.requests().back().body)),
                 (QStringList{"Delphine Arkwright", "27 Currawong Street, Brunswick"}));
        // Metrics are present even though the check did not run, and this flag tells such a run
        // from a complete one.
        QCOMPARE(response.value().privacyMetrics->fmRanSuccessfully, false);
    }

    void theSessionPatientIsRedactedWhateverTheCheckFinds() {
        // The check runs without error and finds nobody, so whatever is hidden below comes from
        // the patient's record or from the patterns.
        m_model.setAnswer([](const QString&, int) -> GenerationResult { return test::analysisJson({}); });
        // The record writes the surname in capitals and the dictation does not, so the match must
        // ignore case. The title in the record counts too: [PERSON_1] later comes back as "Mrs
        // Delphine Arkwright", while the first test, which has only the check's finding, restores
        // "Delphine Arkwright".
        m_cloudText->setPatientSource([] {
            return std::optional(PatientIdentity{QStringLiteral("Mrs Delphine ARKWRIGHT"), QStringLiteral("14/02/1951"),
                                                 QStringLiteral("0438 112 907"),
                                                 QStringLiteral("27 Currawong Street, Brunswick")});
        });
        test::BedrockProxy proxy(QStringLiteral("[PERSON_1] was reviewed; [PERSON_2] agreed."));
        QVERIFY(proxy.start());
        m_settings->setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
        BedrockEnhanceProvider provider(*m_settings, *m_cloudText, keys);
        const CorpusDictation dictation = test::privacyCorpus().first();
        // The added sentence uses the surname alone. It must be covered as well and gets a
        // placeholder of its own, [PERSON_2], so that "Arkwright" and the full name can each be
        // put back as they were said.
        const QString text = dictation.text + QStringLiteral(" Ms Arkwright agreed.");
        // The check missed even the patient's name: not sent without the clinician's word.
        const Result<EnhanceResponse> refused = enhance(provider, text);
        // Knowing the patient is not enough to send: a check that missed this name may have missed
        // others that no record covers.
        QVERIFY(!refused);
        QVERIFY(CloudBoundText::isUnfoundNamesRefusal(refused.error()));
        QCOMPARE(proxy.requestCount(), 0);

        const Result<EnhanceResponse> response = enhance(provider, text, true);
        QVERIFY2(response, qPrintable(response ? QString() : response.error().message));
        QCOMPARE(leaked(dictation, proxy.body()), QStringList{});
        // leaked() looks for the gold spellings only. This search ignores case, so it also catches
        // the surname in the added sentence and the record's capital spelling.
        QVERIFY(!QString::fromUtf8(proxy.body()).contains(QStringLiteral("arkwright"), Qt::CaseInsensitive));
        // The warning stays although the patient is hidden, because other people's names may have
        // gone out.
        QVERIFY(response.value().warning);
        // Put back as dictated, not as the record spells it.
        QCOMPARE(response.value().enhancedText,
                 QStringLiteral("Mrs Delphine Arkwright was reviewed; Arkwright agreed."));
    }

    // In every row the check runs and reports nobody. What decides the outcome is whether the text
    // holds words that look like names and whether the clinician has agreed to send.
    void aCheckThatFindsNoPersonAsksBeforeSending_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("patternOnly");
        QTest::addColumn<bool>("sent");
        const QString named = QStringLiteral("Dr Ingrid Halvorsen referred Kenji Abernethy for review.");
        QTest::newRow("name-like words: refused") << named << false << false;
        QTest::newRow("name-like words, sent on the clinician's word") << named << true << true;
        // Capitals at the start of a sentence, as in "Chest" and "No", do not count as names, so
        // ordinary text is sent without a question.
        QTest::newRow("no name-like words") << QStringLiteral("Chest pain for two weeks. No fever.") << false << true;
        // A single given name is enough for a refusal when it follows a word for a relative, here
        // "wife". The next row has the same case with a comma between the two.
        QTest::newRow("a relative's given name alone: refused")
            << QStringLiteral("His wife Maria rang about the results.") << false << false;
        QTest::newRow("a relative's given name after a comma: refused")
            << QStringLiteral("Her son, Tom, will drive her home.") << false << false;
    }

    void aCheckThatFindsNoPersonAsksBeforeSending() {
        QFETCH(QString, text);
        QFETCH(bool, patternOnly);
        QFETCH(bool, sent);
        m_model.setAnswer([](const QString&, int) -> GenerationResult { return test::analysisJson({}); });
        OpenRouter openRouter(QStringLiteral("Seen."));
        CloudEnhanceProvider cloud(*m_cloudText, keys, openRouter.origin());
        const Result<EnhanceResponse> response = enhance(cloud, text, patternOnly);
        // The server's count is checked first, so a row that sends when it should not fails here
        // whatever the response says.
        QCOMPARE(openRouter.requests().size(), size_t(sent ? 1 : 0));
        if (!sent) {
            QVERIFY(!response);
            QVERIFY(CloudBoundText::isNotSentMessage(response.error().message));
            QVERIFY(CloudBoundText::isUnfoundNamesRefusal(response.error()));
            return;
        }
        QVERIFY(response);
        // Among the rows that send, the warning depends on consent alone: the row sent with
        // consent has one, and the row with nothing that looks like a name has none.
        QCOMPARE(response.value().warning.has_value(), patternOnly);
    }

    /// The question says which words look like names, and its first way on sends them as placeholders too and
    /// puts them back in the reply, with nothing sent in clear and no warning.
    void theQuestionNamesItsWordsAndItsFirstWayHidesThem() {
        m_model.setAnswer([](const QString&, int) -> GenerationResult { return test::analysisJson({}); });
        OpenRouter openRouter(QStringLiteral("[PERSON_2] seen at the Austin; [PERSON_1] thanked."));
        CloudEnhanceProvider cloud(*m_cloudText, keys, openRouter.origin());
        // "Austin", "CT KUB" and "PHQ-9" are capitalised but must not be offered as names. They
        // are there to show that the question lists the two people and nothing else.
        const QString text =
            QStringLiteral("Dr Ingrid Halvorsen referred Kenji Abernethy, seen at the Austin. CT KUB, PHQ-9 done.");
        const Result<EnhanceResponse> refused = enhance(cloud, text);
        QVERIFY(!refused);
        QVERIFY(CloudBoundText::isUnfoundNamesMessage(refused.error().message));
        // The names are quoted without the title "Dr" and in the order they stand in the text. The
        // search string runs on into the next sentence, so a further word in the list would fail
        // the test.
        QVERIFY2(refused.error().message.contains(
                     QStringLiteral("look like names: \u201CIngrid Halvorsen\u201D, \u201CKenji Abernethy\u201D. "
                                    "Send with those words hidden")),
                 qPrintable(refused.error().message));
        QVERIFY(openRouter.requests().empty());

        // Consent to a pattern-only send stays false. Hiding the words is by itself enough to lift
        // the refusal.
        const Result<EnhanceResponse> response = enhance(cloud, text, false, true);
        QVERIFY2(response, qPrintable(response ? QString() : response.error().message));
        // The title and the capitalised clinical terms go out as dictated; only the words named in
        // the question are replaced, numbered in order of mention.
        QCOMPARE(userMessage(openRouter.requests().front().body),
                 QStringLiteral("Dr [PERSON_1] referred [PERSON_2], seen at the Austin. CT KUB, PHQ-9 done."));
        QCOMPARE(response.value().enhancedText,
                 QStringLiteral("Kenji Abernethy seen at the Austin; Ingrid Halvorsen thanked."));
        // No warning here, unlike a pattern-only send, because the words the question was about
        // were hidden.
        QCOMPARE(response.value().warning, std::nullopt);
    }

    // Each row gives the dictation, what is known of the names in it and a canned reply, then the
    // exact text that must be sent and the exact note that must come back. An empty `sent` means
    // the row expects a refusal, and an empty `warning` means none may be given.
    void namesAreCoveredAsSaidAndFiledAsDictated_data() {
        QTest::addColumn<QString>("patient");   // the session's patient; none when empty
        QTest::addColumn<QStringList>("found"); // the names the on-device check reports
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("patternOnly");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("sent"); // the user message sent; nothing sent when empty
        QTest::addColumn<QString>("note"); // the note filed
        QTest::addColumn<QString>("warning");
        // The full name and the given name alone are two different texts, so they get two
        // placeholders. With a shared one the note could not tell where "Tomas Tran" was said and
        // where just "Tomas".
        const QString tran = QStringLiteral("Thank you for seeing Tomas Tran, 55 year old. Tomas is keen to start "
                                            "metformin.");
        const QString tranSent = QStringLiteral("Thank you for seeing [PERSON_1], 55 year old. [PERSON_2] is keen to "
                                                "start metformin.");
        // The record hid the name the check missed: the warning says so, and not that it went as written.
        const QString unfound = QStringLiteral("The on-device check found no names, although the text held words "
                                               "that look like names; the patient's record hid them, but other names "
                                               "the check missed may have been sent.");
        // The record covers both mentions, yet the send is refused, because a check that finds
        // nobody in a text with name-like words needs the clinician's consent.
        QTest::newRow("known patient, check finds nothing: refused")
            << "Tomas Tran" << QStringList{} << tran << false << "unused" << QString() << QString() << QString();
        QTest::newRow("known patient, check finds nothing: pattern-only send warns")
            << "Tomas Tran" << QStringList{} << tran << true << "[PERSON_1] is keen; [PERSON_2] agreed." << tranSent
            << "Tomas Tran is keen; Tomas agreed." << unfound;
        // The check reports only "Tomas Tran". The later "Tomas" must be covered because it is
        // part of a name already found.
        QTest::newRow("given name alone after the full name")
            << QString() << QStringList{"Tomas Tran"} << tran << false
            << "[PERSON_1], 55, is keen to start metformin; [PERSON_2] agreed." << tranSent
            << "Tomas Tran, 55, is keen to start metformin; Tomas agreed." << QString();
        // Each placeholder stands for one text, so the reply's order and count of them decide nothing.
        QTest::newRow("a header placeholder added")
            << QString() << QStringList{"Tomas Tran"} << tran << false
            << "Patient: [PERSON_1]\n\n[PERSON_1], 55, is keen to start metformin; [PERSON_2] agreed." << tranSent
            << "Patient: Tomas Tran\n\nTomas Tran, 55, is keen to start metformin; Tomas agreed." << QString();
        QTest::newRow("placeholders reordered")
            << QString() << QStringList{"Tomas Tran"} << tran << false
            << "[PERSON_2] is keen to start metformin. Seen: [PERSON_1], 55." << tranSent
            << "Tomas is keen to start metformin. Seen: Tomas Tran, 55." << QString();
        // A reply that leaves out a placeholder is no cause for a warning; the model may simply
        // not have mentioned the person.
        QTest::newRow("a placeholder dropped")
            << QString() << QStringList{"Tomas Tran"} << tran << false << "[PERSON_2] is keen to start metformin."
            << tranSent << "Tomas is keen to start metformin." << QString();
        QTest::newRow("placeholders repeated")
            << QString() << QStringList{"Tomas Tran"} << tran << false
            << "[PERSON_2] agreed; [PERSON_2] is keen. [PERSON_1], [PERSON_1]." << tranSent
            << "Tomas agreed; Tomas is keen. Tomas Tran, Tomas Tran." << QString();
        // The same word is treated by its place in the text: "May is keen" is the patient and
        // becomes [PERSON_2], while "Review in May" keeps the month. The "May" the reply writes
        // itself is left alone.
        QTest::newRow("a month that is the patient's surname and given name")
            << "Ms Olivia May" << QStringList{"Olivia May"}
            << "Olivia May, 61, seen today. May is keen to start metformin. Review in May." << false
            << "Patient: [PERSON_1]. Review in May. [PERSON_2] is keen to start metformin."
            << "[PERSON_1], 61, seen today. [PERSON_2] is keen to start metformin. Review in May."
            << "Patient: Olivia May. Review in May. May is keen to start metformin." << QString();
        // "Will" opening a sentence is covered though it is a verb here. That costs nothing, since
        // [PERSON_2] is put back as the same word. "non-Hodgkin" stays readable because the model
        // needs the diagnosis.
        QTest::newRow("the patient's given name as a sentence-initial verb, the surname in an eponym")
            << "Mr Will Hodgkin" << QStringList{"Will Hodgkin"}
            << "Will Hodgkin has a background of non-Hodgkin lymphoma. Will review in six weeks." << false
            << "[PERSON_2] review in six weeks. Background: non-Hodgkin lymphoma ([PERSON_1])."
            << "[PERSON_1] has a background of non-Hodgkin lymphoma. [PERSON_2] review in six weeks."
            << "Will review in six weeks. Background: non-Hodgkin lymphoma (Will Hodgkin)." << QString();
        // Only the name is replaced in the possessive, so "'s" stays behind in "[PERSON_2]'s
        // husband". "Parkinson's disease" has the same form but is left as the name of the
        // illness.
        QTest::newRow("the patient's surname in a possessive and in an eponym")
            << "Mrs Ann Parkinson" << QStringList{"Ann Parkinson"}
            << "Ann Parkinson has Parkinson's disease. Parkinson's husband rang." << false
            << "[PERSON_2]'s husband rang about [PERSON_1]; Parkinson's disease."
            << "[PERSON_1] has Parkinson's disease. [PERSON_2]'s husband rang."
            << "Parkinson's husband rang about Ann Parkinson; Parkinson's disease." << QString();
        // The check reported the name with its title, so [PERSON_1] contains "Dr". In the second
        // mention only the surname is matched and "Dr" remains in front of [PERSON_2].
        QTest::newRow("surname alone after the full name")
            << QString() << QStringList{"Dr Ingrid Halvorsen"}
            << "Referred by Dr Ingrid Halvorsen. Dr Halvorsen asks for review." << false
            << "Thanks [PERSON_1]; Dr [PERSON_2] will hear back."
            << "Referred by [PERSON_1]. Dr [PERSON_2] asks for review."
            << "Thanks Dr Ingrid Halvorsen; Dr Halvorsen will hear back." << QString();
        // The lower-case "walker" is the walking aid and must reach the model, so a surname
        // standing alone is not matched without regard to capitals.
        QTest::newRow("patient's surname as a common word")
            << "Mr Tomas Walker" << QStringList{"Tomas Walker"} << "Review of Tomas Walker. He mobilises with a walker."
            << false << "Reviewed [PERSON_1]; mobilises with a walker."
            << "Review of [PERSON_1]. He mobilises with a walker."
            << "Reviewed Tomas Walker; mobilises with a walker." << QString();
        QTest::newRow("patient's surname as an eponym")
            << "Ms Anya Graves" << QStringList{"Anya Graves"} << "Anya Graves has a background of Graves' disease."
            << false << "[PERSON_1]: background of Graves' disease."
            << "[PERSON_1] has a background of Graves' disease."
            << "Anya Graves: background of Graves' disease." << QString();
        // "OKAFOR" is recognised as the surname, but gets its own placeholder so that the note has
        // it in capitals, as dictated.
        QTest::newRow("patient's surname capitalised alone, in the case dictated")
            << "Mrs Anya Okafor" << QStringList{"Anya Okafor"} << "Anya Okafor was seen. OKAFOR agreed." << false
            << "[PERSON_1] was seen; [PERSON_2] agreed."
            << "[PERSON_1] was seen. [PERSON_2] agreed."
            << "Anya Okafor was seen; OKAFOR agreed." << QString();
        const QString delphine = QStringLiteral("Review of Delphine Arkwright, born 14/02/1951, on 0438 112 907.");
        const QString delphineSent = QStringLiteral("Review of [PERSON_1], born [DOB_1], on [PHONE_1].");
        const QString delphineNote = QStringLiteral("Delphine Arkwright (14/02/1951) on 0438 112 907.");
        // Models do not always copy a placeholder exactly. These forms vary the case, the
        // separator and the brackets, and each must still be restored without a warning. The form
        // doubles as the row's name, so a failure shows which one broke.
        for (const char* form : {"[person_1] ([dob_1]) on [phone_1].", "[Person_1] ([Dob_1]) on [Phone_1].",
                                 "[PERSON 1] ([DOB 1]) on [PHONE 1].", "PERSON_1 (DOB_1) on PHONE_1.",
                                 "PERSON 1 (DOB 1) on PHONE 1.", "[PERSON-1] ([DOB-1]) on [PHONE-1]."})
            QTest::newRow(form) << QString() << QStringList{"Delphine Arkwright"} << delphine << false << form
                                << delphineSent << delphineNote << QString();
        // Without brackets and not in capitals, "Person 1" and "phone-1" could be ordinary words,
        // so they are left and listed in the warning. The bare "DOB_1" in the same reply is still
        // restored.
        QTest::newRow("a form prose could have written: left and named")
            << QString() << QStringList{"Delphine Arkwright"} << delphine << false << "Person 1 (DOB_1) on phone-1."
            << delphineSent << "Person 1 (14/02/1951) on phone-1."
            << CloudBoundText::leftoverWarning({"Person 1", "phone-1"});
        // The backslashes and the long dash put these outside the accepted forms. They stay in the
        // note exactly as the model wrote them, and the warning quotes them the same way, so they
        // can be found there.
        QTest::newRow("a form the restorer does not take: left and named")
            << QString() << QStringList{"Delphine Arkwright"} << delphine << false
            << "\\[PERSON\\_1\\] ([DOB_1]) on [PHONE\u20141]." << delphineSent
            << "\\[PERSON\\_1\\] (14/02/1951) on [PHONE\u20141]."
            << CloudBoundText::leftoverWarning({"\\[PERSON\\_1\\]", "[PHONE\u20141]"});
        // The card number is found by pattern and the name by the check, so this row also shows a
        // bare placeholder of one kind next to a bracketed one of the other.
        QTest::newRow("bare ID_1") << QString() << QStringList{"Delphine Arkwright"}
                                   << "Medicare 2953 18472 1 for Delphine Arkwright." << false
                                   << "Medicare ID_1 noted for [PERSON_1]."
                                   << "Medicare [ID_1] for [PERSON_1]."
                                   << "Medicare 2953 18472 1 noted for Delphine Arkwright." << QString();
    }

    void namesAreCoveredAsSaidAndFiledAsDictated() {
        QFETCH(QString, patient);
        QFETCH(QStringList, found);
        QFETCH(QString, text);
        QFETCH(bool, patternOnly);
        QFETCH(QString, reply);
        QFETCH(QString, sent);
        QFETCH(QString, note);
        QFETCH(QString, warning);
        // A new model object replaces the one from init(), so m_cloudText has to be built again on
        // it before a provider takes it.
        m_model = checkFinding(found);
        m_cloudText = std::make_unique<CloudBoundText>(*m_settings, m_model.model());
        // Without a patient in the row no source is set at all. With one, only the name is given
        // and the other fields stay empty, so nothing but the name can match from the record.
        if (!patient.isEmpty())
            m_cloudText->setPatientSource([patient] { return std::optional(PatientIdentity{patient, {}, {}, {}}); });
        OpenRouter openRouter(reply);
        CloudEnhanceProvider cloud(*m_cloudText, keys, openRouter.origin());
        const Result<EnhanceResponse> response = enhance(cloud, text, patternOnly);
        // Rows that expect a refusal end here, since there is neither a request nor a note to
        // compare.
        if (sent.isEmpty()) {
            QVERIFY(openRouter.requests().empty());
            QVERIFY(!response);
            QVERIFY(CloudBoundText::isUnfoundNamesRefusal(response.error()));
            return;
        }
        QCOMPARE(openRouter.requests().size(), size_t(1));
        // The whole user message is compared, so it must hold the redacted dictation and nothing
        // around it.
        QCOMPARE(userMessage(openRouter.requests().front().body), sent);
        QVERIFY2(response, qPrintable(response ? QString() : response.error().message));
        QCOMPARE(response.value().enhancedText, note);
        // A missing warning is read as an empty string, which is how the rows write "no warning".
        QCOMPARE(response.value().warning.value_or(QString()), warning);
    }

    /// Each row: the session's patient (name, date of birth, mobile, address; none when empty), the names the
    /// check reports, the dictation, what must not be sent and what must be. The model writes back what it was
    /// sent, so the note must be the dictation, character for character.
    void everySpellingIsCoveredAndFiledAsDictated_data() {
        QTest::addColumn<QStringList>("patient");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QStringList>("kept");
        // Builds a row with no patient and no reported name, so the pattern sweep alone must hide
        // the identifier. The words around it must not look like names either, or the send would
        // be refused.
        const auto patterned = [](const char* name, const char* text, const char* identifier) {
            QTest::newRow(name) << QStringList{} << QStringList{} << QString::fromUtf8(text)
                                << QStringList{QString::fromUtf8(identifier)} << QStringList{};
        };
        patterned("date in words", "DOB the third of May 1958 noted.", "third of May 1958");
        patterned("date with an ordinal", "DOB 3rd May 1958 noted.", "3rd May 1958");
        patterned("date with dots", "DOB 03.05.1958 noted.", "03.05.1958");
        patterned("mobile with dots", "Mobile 0412.345.678 noted.", "0412.345.678");
        // Only the digits after the prefix are searched for, so a match that covered "+61 (0)" and
        // left the rest would fail.
        patterned("mobile with (0)", "Phone +61 (0)412 345 678 noted.", "412 345 678");
        patterned("landline without spaces", "Phone (02)98765432 noted.", "98765432");
        patterned("card with dots", "Card 2123.45670.1 noted.", "45670");
        patterned("card in another grouping", "Card 21 2345 6701 noted.", "2345 6701");
        patterned("record number", "UR 123456 noted.", "123456");
        patterned("record number with letters", "MRN: A1234567 noted.", "A1234567");

        // Reported by the check in the patient rows below, so the question about missed names does
        // not arise. The patient's own details are never reported there, and only the record can
        // cover them.
        const QStringList halvorsen{QStringLiteral("Dr Ingrid Halvorsen")};
        // The check reports "ë" as one character while the dictation has "e" followed by a
        // combining mark. Both mentions must be hidden, and the note must bring back the
        // two-character form. Searching for "Zoe" finds the plain letters if a mention was missed.
        QTest::newRow("reported name, decomposed in the dictation")
            << QStringList{} << QStringList{QStringLiteral("Zo\u00EB Quellan")}
            << QStringLiteral("Zoe\u0308 Quellan seen. Zoe\u0308 agreed.")
            << QStringList{QStringLiteral("Zoe"), QStringLiteral("Quellan")} << QStringList{};
        // checkFinding() compares exactly, so the row passes only if the check is given the text
        // with a straight apostrophe, while the note still gets the curly one back.
        QTest::newRow("reported name, another apostrophe in the dictation")
            << QStringList{} << QStringList{QStringLiteral("Saul O'Brien")}
            << QStringLiteral("Saul O\u2019Brien seen; O\u2019Brien agreed.")
            << QStringList{QStringLiteral("Saul"), QStringLiteral("Brien")} << QStringList{};
        QTest::newRow("known patient, another apostrophe")
            << QStringList{QStringLiteral("Siobhan O'Brien"), {}, {}, {}} << halvorsen
            << QStringLiteral("Dr Ingrid Halvorsen saw Siobhan O\u2019Brien. O\u2019Brien agreed.")
            << QStringList{QStringLiteral("Siobhan"), QStringLiteral("Brien")} << QStringList{};
        QTest::newRow("known patient, decomposed")
            << QStringList{QStringLiteral("Zo\u00EB Quellan"), {}, {}, {}} << halvorsen
            << QStringLiteral("Dr Ingrid Halvorsen saw Zoe\u0308 Quellan. Zoe\u0308 agreed.")
            << QStringList{QStringLiteral("Zoe"), QStringLiteral("Quellan")} << QStringList{};
        QTest::newRow("known patient, hyphen dropped")
            << QStringList{QStringLiteral("Rosa Osei-Lindqvist"), {}, {}, {}} << halvorsen
            << QStringLiteral("Dr Ingrid Halvorsen saw Rosa Osei Lindqvist.")
            << QStringList{QStringLiteral("Osei"), QStringLiteral("Lindqvist")} << QStringList{};
        // The dictation has a line break where the record has a comma and a space, so the address
        // must match across differing punctuation and white space.
        QTest::newRow("known patient, address over lines")
            << QStringList{{}, {}, {}, QStringLiteral("12 Wattle St, Emberley")} << halvorsen
            << QStringLiteral("Dr Ingrid Halvorsen visited her at 12 Wattle St\nEmberley.")
            << QStringList{QStringLiteral("Wattle"), QStringLiteral("Emberley")} << QStringList{};
        // The record's 03/05/1958 is read day first, as the third of May. Taken as the fifth of
        // March it would not match the words dictated.
        QTest::newRow("known patient, date of birth in words")
            << QStringList{{}, QStringLiteral("03/05/1958"), {}, {}} << halvorsen
            << QStringLiteral("Dr Ingrid Halvorsen noted the third of May 1958.") << QStringList{QStringLiteral("1958")}
            << QStringList{};
        QTest::newRow("known patient, mobile with dots")
            << QStringList{{}, {}, QStringLiteral("0412 345 678"), {}} << halvorsen
            << QStringLiteral("Dr Ingrid Halvorsen rang 0412.345.678.") << QStringList{QStringLiteral("345")}
            << QStringList{};
        // The opposite risk: doses, pressures, ranges, times, ages and years look like parts of
        // identifiers, but the note is useless if they are hidden. "since 1998" must stay,
        // although a year inside a date of birth is covered.
        QTest::newRow("clinical numbers stay")
            << QStringList{} << QStringList{}
            << QStringLiteral("Metformin 500 mg, BP 148/92, steps 3-5 at 10.30, aged 67, ward 5B, since 1998, "
                              "HbA1c 7.2%, review in May.")
            << QStringList{}
            << QStringList{QStringLiteral("500 mg, BP 148/92, steps 3-5 at 10.30, aged 67, ward 5B, since 1998, "
                                          "HbA1c 7.2%, review in May.")};
    }

    void everySpellingIsCoveredAndFiledAsDictated() {
        QFETCH(QStringList, patient);
        QFETCH(QStringList, found);
        QFETCH(QString, text);
        QFETCH(QStringList, absent);
        QFETCH(QStringList, kept);
        m_model = checkFinding(found);
        m_cloudText = std::make_unique<CloudBoundText>(*m_settings, m_model.model());
        // All four entries are read by index, so a row that gives a patient must list four, with
        // empty strings for the details it leaves out.
        if (!patient.isEmpty())
            m_cloudText->setPatientSource([patient] {
                return std::optional(PatientIdentity{patient.at(0), patient.at(1), patient.at(2), patient.at(3)});
            });
        // The server returns the user message unchanged, so the response is the sent text with its
        // placeholders restored, and the note equals the dictation only if hiding and restoring
        // are exact opposites.
        OpenRouter openRouter([](const QString& sent) { return sent; });
        CloudEnhanceProvider cloud(*m_cloudText, keys, openRouter.origin());
        const Result<EnhanceResponse> response = enhance(cloud, text);
        QVERIFY2(response, qPrintable(response ? QString() : response.error().message));
        QCOMPARE(openRouter.requests().size(), size_t(1));
        const QString sent = userMessage(openRouter.requests().front().body);
        for (const QString& word : absent)
            QVERIFY2(!sent.contains(word), qPrintable(sent));
        for (const QString& words : kept)
            QVERIFY2(sent.contains(words), qPrintable(sent));
        QCOMPARE(response.value().warning, std::nullopt);
        // Compared character for character, so a text that was normalised for matching and then
        // filed in that form would fail.
        QCOMPARE(response.value().enhancedText, text);
    }

    void placeholdersThisRunDidNotIssueAreNamedInAWarning() {
        // The first dictation issues one person and one phone number, so [Person_3] and PHONE_2
        // stand for nothing. [person_1] does, and is restored in spite of its small letters.
        OpenRouter openRouter(QStringLiteral("[Person_3] on PHONE_2, seen by [person_1]."));
        CloudEnhanceProvider cloud(*m_cloudText, keys, openRouter.origin());
        const Result<EnhanceResponse> response = enhance(cloud, test::privacyCorpus().first().text);
        QCOMPARE(response.value().enhancedText, QStringLiteral("[Person_3] on PHONE_2, seen by Delphine Arkwright."));
        QVERIFY(response.value().warning);
        // The warning quotes the leftovers as the reply spelled them and in the same order.
        QVERIFY2(response.value().warning->contains(QStringLiteral("([Person_3], PHONE_2)")),
                 qPrintable(*response.value().warning));
    }

    void bothSwitchesOffSendTheTextAsItIs() {
        m_settings->setValue(SettingsKeys::redactPII, false);
        // The missing model shows that it is not consulted here: with redaction on, the same state
        // would refuse the send.
        m_model.setAvailable(false);
        OpenRouter openRouter(QStringLiteral("[PERSON_1] seen."));
        CloudEnhanceProvider cloud(*m_cloudText, keys, openRouter.origin());
        const CorpusDictation dictation = test::privacyCorpus().first();
        const Result<EnhanceResponse> response = enhance(cloud, dictation.text);
        // A placeholder in the reply is plain text when nothing was hidden. It is left as it is
        // and draws no warning.
        QCOMPARE(response.value().enhancedText, QStringLiteral("[PERSON_1] seen."));
        QCOMPARE(response.value().privacyMetrics, std::nullopt);
        QCOMPARE(response.value().warning, std::nullopt);
        QVERIFY(response.value().piiSpans.isEmpty());
        QCOMPARE(m_progress, QStringList{"Sending transcript to cloud"});
        // All the gold identifiers are expected in the body, which also shows that leaked() does
        // find them when they are sent.
        QCOMPARE(leaked(dictation, QByteArray::fromStdString(openRouter.requests().back().body)).size(),
                 dictation.gold.size());
    }

    void drugCorrectionWithoutTheModelSaysSo() {
        // Redaction is off and only drug correction is wanted. A missing model then costs the
        // correction and not the send, since no promise about names is broken.
        m_settings->setValue(SettingsKeys::redactPII, false);
        m_settings->setValue(SettingsKeys::correctDrugs, true);
        m_model.setAvailable(false);
        OpenRouter openRouter(QStringLiteral("Seen."));
        CloudEnhanceProvider cloud(*m_cloudText, keys, openRouter.origin());
        const Result<EnhanceResponse> response = enhance(cloud, QStringLiteral("Takes metforman."));
        QVERIFY(response);
        QCOMPARE(
            response.value().warning,
            QStringLiteral(
                "Drug-name correction did not run (on-device model unavailable); drug names were sent as dictated."));
        // Metrics exist here with a count of zero, whereas with both switches off there are none:
        // the pre-pass was entered but hid nothing.
        QCOMPARE(response.value().privacyMetrics->entityCount, 0);
        // The sending stage does not say "redacted", because no redaction took place, but the
        // restoring stage is still reported once the pre-pass has been entered.
        QCOMPARE(m_progress, (QStringList{"Sending transcript to cloud", "Restoring entities locally"}));
    }
};

// Supplies a main() with a QCoreApplication and no GUI, which gives enhance() the event loop it
// waits on. The moc include after it is needed because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestCloudPrivacy)
#include "TestCloudPrivacy.moc"
