// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/CloudEnhanceProvider.h"

#include "enhance/CloudSendPlan.h"
#include "core/KeychainAccounts.h"

#include <memory>

namespace vantrel {

CloudEnhanceProvider::CloudEnhanceProvider(Settings& settings, SecretLookup secrets, QUrl origin)
    : m_settings(settings), m_secrets(secrets), m_client(std::move(secrets), std::move(origin)) {}

std::optional<QString> CloudEnhanceProvider::unavailableReason() const {
    if (ApiKey::fromStored(m_secrets(QString(KeychainAccounts::llmApiKey))).state() == ApiKey::State::missing)
        return QStringLiteral("Add an OpenRouter key in Settings");
    return std::nullopt;
}

void CloudEnhanceProvider::enhance(EnhanceRequest request, const CancelToken& token,
                                   std::function<void(Result<EnhanceResponse>)> done) {
    Result<CloudSendPlan> prepared = CloudSendPlan::prepare(request, m_settings);
    if (!prepared) {
        postTo(&m_client, [done, error = prepared.error()]() { done(error); });
        return;
    }
    auto plan = std::make_shared<CloudSendPlan>(std::move(prepared).value());
    plan->markSending(request);
    m_client.enhance(plan->textToSend(), request.systemPrompt, request.modelId, token,
                     [plan, done = std::move(done)](Result<LLMClient::Reply> reply) {
                         if (!reply)
                             return done(reply.error());
                         done(plan->response(EnhanceProviderID::cloud, reply.value().text, reply.value().modelId));
                     });
}

} // namespace vantrel
