// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/BedrockEnhanceProvider.h"

#include "enhance/CloudSendPlan.h"
#include "store/KeychainAccounts.h"

#include <memory>

namespace vantrel {

BedrockEnhanceProvider::BedrockEnhanceProvider(Settings& settings, SecretLookup secrets)
    : m_settings(settings), m_secrets(secrets), m_client(settings, std::move(secrets)) {}

void BedrockEnhanceProvider::enhance(EnhanceRequest request, const CancelToken& token,
                                     std::function<void(Result<EnhanceResponse>)> done) {
    const ApiKey key = ApiKey::fromStored(m_secrets(QString(KeychainAccounts::bedrockApiKey)));
    Result<CloudSendPlan> prepared = CloudSendPlan::prepare(request, m_settings);
    if (!prepared || key.state() == ApiKey::State::unusable) {
        const Error error = prepared ? BedrockLLMClient::unusableAPIKeyError() : prepared.error();
        postTo(&m_client, [done, error]() { done(error); });
        return;
    }
    auto plan = std::make_shared<CloudSendPlan>(std::move(prepared).value());
    plan->markSending(request);

    BedrockLLMClient::EnhanceRequest chat;
    chat.transcript = plan->textToSend();
    chat.systemPrompt = request.systemPrompt;
    chat.modelId = request.modelId;
    chat.temperature = request.temperature;
    chat.apiKey = key.value(); // empty when missing: the client refuses it with its own sentence
    chat.onFirstToken = [progress = request.onPrivacyProgress]() {
        if (progress)
            progress(QStringLiteral("Receiving response\u2026"));
    };
    chat.onPartialText = request.onPartialText;
    m_client.enhance(std::move(chat), token, [plan, done = std::move(done)](Result<BedrockLLMClient::Reply> reply) {
        if (!reply)
            return done(reply.error());
        done(plan->response(EnhanceProviderID::bedrock, reply.value().text,
                            QStringLiteral("Bedrock AU \u00B7 ") + reply.value().modelName));
    });
}

} // namespace vantrel
