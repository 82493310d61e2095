// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "enhance/ApiKey.h"
#include "enhance/BedrockLLMClient.h"
#include "enhance/EnhanceProvider.h"

namespace vantrel {

class Settings;

/// The Bedrock proxy back end ("bedrock-au"): a streamed completion through BedrockLLMClient.
class BedrockEnhanceProvider final : public EnhanceProvider {
public:
    /// `settings` must outlive the provider; `secrets` reads "bedrock-api-key" at every use.
    BedrockEnhanceProvider(Settings& settings, SecretLookup secrets);

    EnhanceProviderID id() const override { return EnhanceProviderID::bedrock; }
    /// Always nothing: a missing key shows when the enhance runs.
    std::optional<QString> unavailableReason() const override { return std::nullopt; }
    void enhance(EnhanceRequest request, const CancelToken& token,
                 std::function<void(Result<EnhanceResponse>)> done) override;

    BedrockLLMClient& client() { return m_client; }

private:
    Settings& m_settings;
    SecretLookup m_secrets;
    BedrockLLMClient m_client;
};

} // namespace vantrel
