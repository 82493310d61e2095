// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/CommandCloudCall.h"

#include "core/Settings.h"
#include "enhance/BedrockEnhanceProvider.h"

namespace vantrel {

CommandCloudCall::CommandCloudCall(const Settings& settings, SecretLookup secrets, BedrockLLMClient& client)
    : m_settings(settings), m_secrets(std::move(secrets)), m_client(client) {}

Error CommandCloudCall::redactionUnavailableError() {
    return Error::failure(QStringLiteral("Patient-identifier redaction is switched on, but note commands cannot redact "
                                         "yet, so nothing was sent. Switch off redaction in Settings \u25B8 Privacy to "
                                         "run commands in the cloud \u2014 the note was not changed."),
                          QStringLiteral("redaction requested but unavailable"));
}

void CommandCloudCall::send(Request request, const CancelToken& token, std::function<void(Result<QString>)> done) {
    const Result<QString> key = BedrockEnhanceProvider::storedKey(m_secrets);
    const bool redact = m_settings.boolValue(SettingsKeys::redactPII, false);
    if (redact || !key) {
        postTo(&m_client, [done, error = redact ? redactionUnavailableError() : key.error()] { done(error); });
        return;
    }
    BedrockLLMClient::EnhanceRequest chat;
    chat.transcript = request.message;
    chat.systemPrompt = request.systemPrompt;
    chat.modelId = request.modelId;
    chat.temperature = request.temperature;
    chat.apiKey = key.value();
    chat.onFirstToken = std::move(request.onFirstToken);
    chat.onPartialText = std::move(request.onPartialText);
    m_client.enhance(std::move(chat), token, [done = std::move(done)](Result<BedrockLLMClient::Reply> reply) {
        if (!reply)
            return done(reply.error());
        done(reply.value().text);
    });
}

} // namespace vantrel
