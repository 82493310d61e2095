// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/CommandCloudCall.h"

#include "enhance/BedrockEnhanceProvider.h"
#include "enhance/CloudBoundText.h"
#include "enhance/StreamedRestore.h"

#include <memory>

namespace vantrel {

// Carries a command to the cloud model and brings the reply back with its hidden parts restored. A
// send passes through four stages: the key lookup, the preparation of the message by m_cloudText,
// the request through m_client, and the restoring of the whole reply on a worker. A failure in the
// first three goes to done and stops the chain. The prepared message is kept until the end because
// the reply is restored from it. The callbacks use this object, so it must outlive a send under
// way.
CommandCloudCall::CommandCloudCall(const CloudBoundText& cloudText, SecretLookup secrets, ChatClient& client)
    : m_cloudText(cloudText), m_secrets(std::move(secrets)), m_client(client) {}

namespace {

// Refusals are worded with this and isNotSentMessage recognises them by it, so both must go on
// sharing the one constant.
const QString notSentLead =
    QStringLiteral("The command was not sent to the cloud: patient-identifier redaction is on, ");

/// The reply restored, with what filing it warns of, as an Enhance warns.
CommandCloudCall::Reply filedReply(const CloudBoundText::Prepared& sent, const QString& reply) {
    CloudBoundText::Prepared::Restored restored = sent.restore(reply);
    // Has to come before the return, which moves the text and the leftovers out of the restored
    // reply.
    std::optional<QString> warning = sent.replyWarning(restored);
    return {std::move(restored.text), std::move(warning), std::move(restored.leftovers)};
}

} // namespace

Error CommandCloudCall::refusal(const Error& prePassRefusal) {
    return CloudBoundText::saidOf(prePassRefusal, notSentLead);
}

Error CommandCloudCall::notSentError() { return refusal(CloudBoundText::notSentError({})); }

// Goes by the opening words alone, so it relies on the lead standing first in the message.
bool CommandCloudCall::isNotSentMessage(const QString& message) { return message.startsWith(notSentLead); }

void CommandCloudCall::send(Request request, const CancelToken& token, std::function<void(Result<Reply>)> done) {
    const Result<QString> key = BedrockEnhanceProvider::storedKey(m_secrets);
    if (!key) {
        // Posted instead of called directly, so that done does not run while the caller is still
        // inside send.
        postTo(&m_client, [done, error = key.error()] { done(error); });
        return;
    }
    // Filled in two steps, the settings now and the transcript once the message is prepared, so it
    // is shared with the callback.
    auto chat = std::make_shared<ChatClient::Request>();
    chat->systemPrompt = request.systemPrompt;
    chat->modelId = request.modelId;
    chat->temperature = request.temperature;
    chat->apiKey = key.value();
    chat->onFirstToken = std::move(request.onFirstToken);
    CloudBoundText::Options options;
    options.destination = {CloudService::bedrockProxy, request.contents, false};
    // Both flags come from the one answer, so at most one of them is true.
    options.allowPatternOnly = request.answer == RefusalAnswer::patternOnly;
    options.hideNameLikeWords = request.answer == RefusalAnswer::hideNameLikeWords;
    m_cloudText.prepare(
        request.message, options, {}, &m_client, token,
        [this, chat, token, partial = std::move(request.onPartialText),
         done = std::move(done)](Result<CloudBoundText::Prepared> prepared) {
            if (!prepared) {
                // Said of the command, so that its own remedies are the ones offered.
                return done(refusal(prepared.error()));
            }
            // Shared by the partial restorer and the final restore, which may finish at different
            // times.
            const auto sent = std::make_shared<CloudBoundText::Prepared>(std::move(prepared).value());
            chat->transcript = sent->text;
            std::shared_ptr<StreamedRestore> streamed;
            // Without a listener no restorer is made, and streamed text is not processed.
            if (partial) {
                streamed = StreamedRestore::make(sent, &m_client, token, partial);
                chat->onPartialText = [streamed](const QString& text) { streamed->offer(text); };
            }
            m_client.enhance(std::move(*chat), token,
                             [this, sent, streamed, token, done](Result<ChatClient::Reply> reply) {
                                 // The reply is in: a partial still being restored would show after it.
                                 if (streamed)
                                     streamed->close();
                                 if (!reply)
                                     return done(reply.error());
                                 // The whole reply is read on a worker, as the pre-pass.
                                 runToCompletion<Reply>(
                                     &m_client, [sent, text = reply.value().text] { return filedReply(*sent, text); },
                                     [token, done](Reply filed) {
                                         // A cancel may arrive while the worker is restoring; the
                                         // finished reply is then dropped and the cancellation
                                         // reported.
                                         if (token.isCancelled())
                                             return done(Error::cancelled());
                                         done(std::move(filed));
                                     });
                             });
        });
}

} // namespace vantrel
