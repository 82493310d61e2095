// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/CloudEnhanceProvider.h"

#include "enhance/CloudSendPlan.h"
#include "records/EnhanceBackEnd.h"

namespace vantrel {

// Adapts the OpenRouter chat endpoint to the provider interface, leaving preparation, timing and
// restoring to CloudSendPlan. The key lookup is copied for the availability check before the
// original moves into the client.
CloudEnhanceProvider::CloudEnhanceProvider(const CloudBoundText& cloudText, SecretLookup secrets, QUrl origin)
    : m_cloudText(cloudText), m_secrets(secrets),
      m_client(ChatEndpoint::openRouter(std::move(origin)), std::move(secrets)) {}

std::optional<QString> CloudEnhanceProvider::unavailableReason() const {
    // Looked up afresh at each call, so a newly stored key counts at once.
    if (ApiKey::fromStored(m_secrets(QString(enhanceBackEnd(id()).keyAccount))).state() == ApiKey::State::missing)
        return QStringLiteral("Add an OpenRouter key in Settings \u25B8 LLM");
    return std::nullopt;
}

void CloudEnhanceProvider::enhance(EnhanceRequest request, const CancelToken& token,
                                   std::function<void(Result<EnhanceResponse>)> done) {
    // The empty chat request adds no settings of its own, and the model name serves as its label
    // unchanged.
    CloudSendPlan::send(
        m_cloudText,
        {CloudService::openRouter, EnhanceProviderID::cloud, [](const QString& modelName) { return modelName; }},
        m_client, {}, request, token, std::move(done));
}

} // namespace vantrel
