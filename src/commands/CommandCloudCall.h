// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "enhance/ApiKey.h"
#include "enhance/ChatClient.h"
#include "enhance/CloudBoundText.h"
#include "records/CloudDestination.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantrel {

/**
 * One note command's request to the Bedrock proxy through the privacy entry point: the user message goes out
 * as the privacy switches allow (identifiers redacted, drug names corrected), and the streamed and final reply
 * come back with the identifiers put back before anyone reads them.
 *
 * Fails closed: with redaction on and the on-device check unable to run, or finding no person in text with
 * name-like words, nothing is sent (refusal()) unless the request hides those words or allows pattern-only
 * redaction this once.
 *
 * GUI thread only; `done` runs exactly once, on the GUI thread, also for a cancelled token. The pre-pass and the
 * restores of the streamed and the final reply run on a worker; no partial is shown after the reply is in.
 */
class CommandCloudCall {
public:
    struct Request {
        QString message;                                ///< the user message as built from the note
        QList<SentContent> contents{SentContent::note}; ///< what `message` holds, for the clinician's consent
        QString systemPrompt;
        QString modelId;
        double temperature = 0;
        std::function<void()> onFirstToken;
        /// The restored text so far; none for a call that is not shown while it streams.
        std::function<void(const QString&)> onPartialText;
        /// The clinician's choice for this one send after a refusal.
        RefusalAnswer answer = RefusalAnswer::none;
    };

    struct Reply {
        QString text; ///< restored
        /// What filing the reply warns of, as an Enhance warns: a send with less privacy than it promises (a
        /// pattern-only send), and placeholders the reply holds that were not put back.
        std::optional<QString> warning;
        /// Those placeholders as the reply wrote them, in text order.
        QStringList leftovers;
    };

    /// Everything must outlive the call; `secrets` is asked for "bedrock-api-key" at every send.
    CommandCloudCall(const CloudBoundText& cloudText, SecretLookup secrets, ChatClient& client);

    /// Sends `request`; `done` gets the restored reply or the failure (the client's, the key's, or the refusal).
    void send(Request request, const CancelToken& token, std::function<void(Result<Reply>)> done);

    /// The pre-pass's refusal said of the command; any other error as it is.
    static Error refusal(const Error& prePassRefusal);
    /// The refusal while redaction is on and the on-device model is not available.
    static Error notSentError();
    /// Whether `message` is one of the refusals', so that a view showing it can offer the pattern-only send.
    static bool isNotSentMessage(const QString& message);

private:
    const CloudBoundText& m_cloudText;
    SecretLookup m_secrets;
    ChatClient& m_client;
};

} // namespace vantrel
