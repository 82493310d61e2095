// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "enhance/ApiKey.h"
#include "enhance/BedrockLLMClient.h"

#include <QObject>
#include <QString>

#include <functional>

namespace vantrel {

class Settings;

/**
 * One note command's request to the Bedrock proxy, and the one place where its text becomes what leaves the
 * machine: the user message goes out as the privacy switches allow, and the streamed and final reply come
 * back restored before anyone reads them.
 *
 * Identifier redaction is not available to note commands in this build: while "vantrel.privacy.redactPII"
 * is on, nothing is sent and the call fails with a sentence saying so, never with unredacted text.
 *
 * GUI thread only; `done` runs exactly once, on the GUI thread, also for a cancelled token.
 */
class CommandCloudCall {
public:
    struct Request {
        QString message; ///< the user message as built from the note
        QString systemPrompt;
        QString modelId;
        double temperature = 0;
        std::function<void()> onFirstToken;
        /// The restored text so far; none for a call that is not shown while it streams.
        std::function<void(const QString&)> onPartialText;
    };

    /// Everything must outlive the call; `secrets` is asked for "bedrock-api-key" at every send.
    CommandCloudCall(const Settings& settings, SecretLookup secrets, BedrockLLMClient& client);

    /// Sends `request`; `done` gets the restored reply or the failure (the client's, the key's, or the refusal).
    void send(Request request, const CancelToken& token, std::function<void(Result<QString>)> done);

    static Error redactionUnavailableError();

private:
    const Settings& m_settings;
    SecretLookup m_secrets;
    BedrockLLMClient& m_client;
};

} // namespace vantrel
