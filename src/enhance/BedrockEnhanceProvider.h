// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "enhance/ApiKey.h"
#include "enhance/ChatClient.h"
#include "enhance/EnhanceProvider.h"
#include "enhance/IntentExtraction.h"

namespace vantrel {

class CloudBoundText;
class Settings;

/// The Bedrock proxy back end ("bedrock-au"): a streamed completion through ChatClient.
class BedrockEnhanceProvider final : public EnhanceProvider {
public:
    /// `settings` and `cloudText` must outlive the provider; `secrets` reads "bedrock-api-key" at every use.
    BedrockEnhanceProvider(Settings& settings, const CloudBoundText& cloudText, SecretLookup secrets);

    EnhanceProviderID id() const override { return EnhanceProviderID::bedrock; }
    /// Always nothing: a missing key shows when the enhance runs.
    std::optional<QString> unavailableReason() const override { return std::nullopt; }
    void enhance(EnhanceRequest request, const CancelToken& token,
                 std::function<void(Result<EnhanceResponse>)> done) override;

    /// The model the workspace's intent detection asks.
    static constexpr const char* intentModelId = "claude-haiku-4-5";

    /**
     * Finds the intents in `text` with one request to the proxy: the extraction's system prompt, `text` as it is
     * (no privacy pre-pass), temperature 0, no progress; the reply goes through the extraction's reader, on a
     * worker. Errors of the client and of the reader pass through unchanged; `done` runs on the GUI thread, with
     * the cancellation when the token was cancelled meanwhile.
     */
    void detectIntents(const QString& text, const IntentExtraction& extraction, const QString& modelId,
                       const CancelToken& token, std::function<void(Result<QList<DetectedIntent>>)> done);

    ChatClient& client() { return m_client; }

    /// The stored "bedrock-api-key", cleaned: empty when missing (the client refuses it with its own
    /// sentence), an error when unusable, so no header is ever built from it.
    static Result<QString> storedKey(const SecretLookup& secrets);

private:
    const CloudBoundText& m_cloudText;
    SecretLookup m_secrets;
    ChatClient m_client;
};

} // namespace vantrel
