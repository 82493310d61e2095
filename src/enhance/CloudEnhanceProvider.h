// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "enhance/ApiKey.h"
#include "enhance/ChatClient.h"
#include "enhance/EnhanceProvider.h"

namespace vantrel {

class CloudBoundText;

/// The OpenRouter back end ("cloud-openrouter"): one non-streamed completion through ChatClient.
class CloudEnhanceProvider final : public EnhanceProvider {
public:
    /// `cloudText` must outlive the provider; `secrets` reads "llm-api-key" at every use.
    CloudEnhanceProvider(const CloudBoundText& cloudText, SecretLookup secrets,
                         QUrl origin = ChatEndpoint::openRouterOrigin());

    EnhanceProviderID id() const override { return EnhanceProviderID::cloud; }
    /// "Add an OpenRouter key in Settings ▸ LLM" while no key is stored.
    std::optional<QString> unavailableReason() const override;
    void enhance(EnhanceRequest request, const CancelToken& token,
                 std::function<void(Result<EnhanceResponse>)> done) override;

private:
    const CloudBoundText& m_cloudText;
    SecretLookup m_secrets;
    ChatClient m_client;
};

} // namespace vantrel
