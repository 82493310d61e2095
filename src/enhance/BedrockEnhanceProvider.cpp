// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/BedrockEnhanceProvider.h"

#include "enhance/CloudSendPlan.h"
#include "records/EnhanceBackEnd.h"

namespace vantrel {

// Runs enhancements and intent detection through one ChatClient. Both paths read the key afresh,
// post an error to `done` if it is unusable, and otherwise fill a chat request. enhance() leaves
// the text to CloudSendPlan, while detectIntents() sends its text directly and parses the whole
// reply on a worker. The constructor copies `secrets` for the provider before moving it into the
// client, which relies on m_secrets being declared ahead of m_client.
BedrockEnhanceProvider::BedrockEnhanceProvider(Settings& settings, const CloudBoundText& cloudText,
                                               SecretLookup secrets)
    : m_cloudText(cloudText), m_secrets(secrets), m_client(ChatEndpoint::bedrock(settings), std::move(secrets)) {}

Result<QString> BedrockEnhanceProvider::storedKey(const SecretLookup& secrets) {
    return ChatClient::storedKey(secrets, QString(enhanceBackEnd(EnhanceProviderID::bedrock).keyAccount),
                                 ChatErrors::bedrock());
}

void BedrockEnhanceProvider::enhance(EnhanceRequest request, const CancelToken& token,
                                     std::function<void(Result<EnhanceResponse>)> done) {
    const Result<QString> key = storedKey(m_secrets);
    if (!key) {
        // Posted rather than called, so `done` does not run before enhance() has returned.
        postTo(&m_client, [done, error = key.error()]() { done(error); });
        return;
    }
    ChatClient::Request chat;
    chat.temperature = request.temperature;
    chat.apiKey = key.value();
    // The first token only changes the progress line; the guard is needed because a request may
    // come without a progress callback.
    chat.onFirstToken = [progress = request.onPrivacyProgress]() {
        if (progress)
            progress(QStringLiteral("Receiving response\u2026"));
    };
    chat.onPartialText = request.onPartialText;
    CloudSendPlan::send(m_cloudText, {CloudService::bedrockProxy, EnhanceProviderID::bedrock, bedrockModelLabel},
                        m_client, std::move(chat), request, token, std::move(done));
}

void BedrockEnhanceProvider::detectIntents(const QString& text, const IntentExtraction& extraction,
                                           const QString& modelId, const CancelToken& token,
                                           std::function<void(Result<QList<DetectedIntent>>)> done) {
    const Result<QString> key = storedKey(m_secrets);
    if (!key) {
        postTo(&m_client, [done, error = key.error()]() { done(error); });
        return;
    }
    ChatClient::Request chat;
    chat.transcript = text;
    chat.systemPrompt = extraction.systemPrompt;
    chat.modelId = modelId;
    chat.temperature = 0;
    chat.apiKey = key.value();
    m_client.enhance(
        std::move(chat), token,
        [this, text, parse = extraction.parse, token, done = std::move(done)](Result<ChatClient::Reply> reply) {
            // A failed request has no text to parse, so its error goes on unchanged.
            if (!reply)
                return done(reply.error());
            // The reader checks each intent against the whole text: on a worker.
            using Intents = Result<QList<DetectedIntent>>;
            runToCompletion<Intents>(
                &m_client, [parse, reply = reply.value().text, text] { return parse(reply, text); },
                [token, done](Intents intents) {
                    // A cancel that arrives while the worker parses is noticed here, and the
                    // finished intents are dropped for the cancellation.
                    done(token.isCancelled() ? Intents(Error::cancelled()) : std::move(intents));
                });
        });
}

} // namespace vantrel
