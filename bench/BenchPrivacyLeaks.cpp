// SPDX-License-Identifier: GPL-3.0-or-later
// What of 240 generated dictations reaches a recording Bedrock proxy with redaction on: every identifier string
// found in the request bodies, with the on-device check played by one that returns every true name and address
// (goal: 0 found), and by one that returns nothing (goal: nothing sent without the clinician being told), with
// and without the session's patient record. Then the requests an on-device session sends before the clinician
// confirms (goal: 0).

#include "actions/ActionStore.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "enhance/BedrockEnhanceProvider.h"
#include "enhance/ChatClient.h"
#include "enhance/CloudBoundText.h"
#include "session/SessionStore.h"
#include "support/BedrockProxy.h"
#include "support/FakeAnalysisModel.h"
#include "support/GeneratedDictations.h"
#include "workspace/CloudConsent.h"
#include "workspace/DocumentWorkflow.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <memory>

using namespace vantrel;

namespace {

constexpr int dictationCount = 240;

std::optional<QString> keys(const QString&) { return QStringLiteral("bench-key"); }

template <class Done>
void waitFor(const Done& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

/// The messages' text of one recorded request.
QString sentText(const QByteArray& body) {
    QString text;
    for (const QJsonValue& message : QJsonDocument::fromJson(body).object().value(QLatin1String("messages")).toArray())
        text += message.toObject().value(QLatin1String("content")).toString() + QLatin1Char('\n');
    return text;
}

/// The gold identifiers that stand in `sent` as whole words, as the dictation spells them.
int found(const test::GeneratedDictation& dictation, const QString& sent) {
    int count = 0;
    for (const DetectedSpan& span : dictation.gold) {
        const QRegularExpression word(QStringLiteral("(?<![\\w])") + QRegularExpression::escape(span.text) +
                                      QStringLiteral("(?![\\w])"));
        count += sent.contains(word) ? 1 : 0;
    }
    return count;
}

/// The on-device check as the schema holds it: the names and addresses of the corpus that stand in the chunk,
/// at most as many as one reply may list; or none at all.
test::FakeAnalysisModel checkModel(const QList<test::GeneratedDictation>& corpus, bool findsEverything) {
    return test::FakeAnalysisModel([corpus, findsEverything](const QString& chunk, int) -> GenerationResult {
        QList<test::ModelSpan> spans;
        if (!findsEverything)
            return test::analysisJson(spans);
        for (const test::GeneratedDictation& dictation : corpus) {
            if (!chunk.contains(dictation.gold.first().text) && !chunk.contains(dictation.gold.at(2).text))
                continue;
            for (const DetectedSpan& span : dictation.gold) {
                const bool contextual = span.type == SpanCategory::personName || span.type == SpanCategory::address;
                if (contextual && chunk.contains(span.text) && spans.size() < OnDeviceAnalysisPass::piiSpanLimit)
                    spans.append({rawValue(span.type), span.text, {}});
            }
        }
        return test::analysisJson(spans);
    });
}

struct Outcome {
    int identifiers = 0;
    int sent = 0;
    int refused = 0; ///< not sent: the clinician was told why and may send it on their word
    int sentWithWarning = 0;
    int foundInSent = 0; ///< identifier strings in requests sent without a word to the clinician
};

Outcome enhanceEach(const QList<test::GeneratedDictation>& corpus, bool findsEverything, bool patientRecord) {
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("bench.conf")));
    settings.setValue(SettingsKeys::redactPII, true);
    test::BedrockProxy proxy(QStringLiteral("Seen."));
    if (!proxy.start())
        qFatal("the loopback proxy did not start");
    settings.setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
    const test::FakeAnalysisModel check = checkModel(corpus, findsEverything);
    CloudBoundText cloudText(settings, check.model());
    const test::GeneratedDictation* current = nullptr;
    if (patientRecord)
        cloudText.setPatientSource([&current] { return std::optional(current->patient); });
    BedrockEnhanceProvider provider(settings, cloudText, keys);

    Outcome outcome;
    for (const test::GeneratedDictation& dictation : corpus) {
        current = &dictation;
        outcome.identifiers += int(dictation.gold.size());
        EnhanceRequest request;
        request.transcript = dictation.text;
        request.systemPrompt = QStringLiteral("Write a note.");
        request.modelId = QStringLiteral("claude-sonnet-4-6");
        const int before = proxy.requestCount();
        std::optional<Result<EnhanceResponse>> response;
        provider.enhance(request, CancelToken(), [&response](Result<EnhanceResponse> r) { response = std::move(r); });
        waitFor([&] { return response.has_value(); });
        if (proxy.requestCount() == before) {
            outcome.refused += response->ok() ? 0 : 1;
            continue;
        }
        ++outcome.sent;
        if (response->ok() && response->value().warning)
            ++outcome.sentWithWarning;
        else
            outcome.foundInSent += found(dictation, sentText(proxy.body()));
    }
    return outcome;
}

/// Documents and Enhances of an on-device session whose clinician has not answered the question yet.
int requestsBeforeConsent(const QList<test::GeneratedDictation>& corpus) {
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("bench.conf")));
    test::BedrockProxy proxy(QStringLiteral("Dear colleague."));
    if (!proxy.start())
        qFatal("the loopback proxy did not start");
    settings.setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
    SessionStore session(settings);
    session.setSelectedEnhanceProviderId(EnhanceProviderID::localModel);
    CloudConsent consent(session, settings);
    int questions = 0;
    consent.setSheet(
        [&questions](const CloudConsent::Question&, std::function<void(CloudConsent::Answer)>) { ++questions; });
    CloudBoundText cloudText(settings, {});
    cloudText.setConsentGate([&consent](const CloudDestination& destination, QObject* context, const CancelToken& token,
                                        std::function<void(bool)> allowed) {
        consent.ask(destination, context, token, std::move(allowed));
    });
    ActionStore actions(settings);
    ChatClient client(ChatEndpoint::bedrock(settings), keys);
    DocumentWorkflow::Dependencies deps;
    deps.session = &session;
    deps.actions = &actions;
    deps.cloudText = &cloudText;
    deps.client = &client;
    deps.secrets = keys;
    DocumentWorkflow documents(std::move(deps));
    BedrockEnhanceProvider provider(settings, cloudText, keys);

    for (const test::GeneratedDictation& dictation : corpus) {
        session.setTranscriptText(dictation.text);
        documents.generateDocument(DetectedIntent{QUuid::createUuid(), QStringLiteral("referral"), IntentStatus::willDo,
                                                  QStringLiteral("refer to cardiology"), QStringLiteral("Cardiology")});
        EnhanceRequest request;
        request.transcript = dictation.text;
        request.systemPrompt = QStringLiteral("Write a note.");
        request.modelId = QStringLiteral("claude-sonnet-4-6");
        provider.enhance(request, CancelToken(), [](Result<EnhanceResponse>) {});
    }
    // Long enough for any request that was going to leave to reach the proxy.
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    std::printf("on-device session: %d question(s) shown for %d documents and %d Enhances\n", questions,
                int(corpus.size()), int(corpus.size()));
    return proxy.requestCount();
}

/// Prints the figures; true when no identifier string went out without a word to the clinician (the goal).
bool report(const char* label, const Outcome& outcome) {
    std::printf("%s: %d identifier strings in %d dictations; %d sent (%d with a warning), %d held back with the "
                "reason shown; identifier strings found in requests sent without a word: %d (goal 0)\n",
                label, outcome.identifiers, dictationCount, outcome.sent, outcome.sentWithWarning, outcome.refused,
                outcome.foundInSent);
    return outcome.foundInSent == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QList<test::GeneratedDictation> corpus = test::generatedDictations(dictationCount);
    bool met = report("check returns every true name and address", enhanceEach(corpus, true, false));
    met &= report("check returns nothing", enhanceEach(corpus, false, false));
    met &= report("check returns nothing, patient record known", enhanceEach(corpus, false, true));
    const int beforeConsent = requestsBeforeConsent(corpus);
    std::printf("requests sent from an on-device session before consent: %d (goal 0)\n", beforeConsent);
    met &= beforeConsent == 0;
    if (!met)
        std::printf("a goal was missed\n");
    return met ? 0 : 1;
}
