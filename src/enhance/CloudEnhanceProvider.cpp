// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/CloudEnhanceProvider.h"

#include "enhance/CloudSendPlan.h"
#include "records/EnhanceBackEnd.h"

#include <memory>

namespace vantrel {

CloudEnhanceProvider::CloudEnhanceProvider(const CloudBoundText& cloudText, SecretLookup secrets, QUrl origin)
    : m_cloudText(cloudText), m_secrets(secrets),
      m_client(ChatEndpoint::openRouter(std::move(origin)), std::move(secrets)) {}

std::optional<QString> CloudEnhanceProvider::unavailableReason() const {
    if (ApiKey::fromStored(m_secrets(QString(enhanceBackEnd(id()).keyAccount))).state() == ApiKey::State::missing)
        return QStringLiteral("Add an OpenRouter key in Settings \u25B8 LLM");
    return std::nullopt;
}

void CloudEnhanceProvider::enhance(EnhanceRequest request, const CancelToken& token,
                                   std::function<void(Result<EnhanceResponse>)> done) {
    CloudSendPlan::prepare(
        m_cloudText, CloudService::openRouter, request, &m_client, token,
        [this, request, token, done = std::move(done)](Result<std::shared_ptr<CloudSendPlan>> prepared) {
            if (!prepared)
                return done(prepared.error());
            std::shared_ptr<CloudSendPlan> plan = prepared.value();
            plan->markSending(request);
            ChatClient::Request chat;
            chat.transcript = plan->textToSend();
            chat.systemPrompt = request.systemPrompt;
            chat.modelId = request.modelId;
            m_client.enhance(std::move(chat), token, [plan, request, done](Result<ChatClient::Reply> reply) {
                if (!reply)
                    return done(reply.error());
                done(plan->response(request, EnhanceProviderID::cloud, reply.value().text, reply.value().modelName));
            });
        });
}

} // namespace vantrel
