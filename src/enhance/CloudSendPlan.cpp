// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/CloudSendPlan.h"

namespace vantrel {

namespace {

// Carries one cloud enhance from request to response. The user message is prepared first, which
// may end in a refusal; then the send is reported, the client is called, and a worker turns the
// reply into the response. A shared plan holds the prepared text, what restores its placeholders
// and the call's clock, and the callbacks keep it alive until the response is built. The first
// failure ends the chain and goes to `done`.
void report(const EnhanceRequest& request, const QString& stage) {
    if (request.onPrivacyProgress)
        request.onPrivacyProgress(stage);
}

} // namespace

void CloudSendPlan::send(const CloudBoundText& cloudText, Destination to, ChatClient& client, ChatClient::Request chat,
                         const EnhanceRequest& request, const CancelToken& token,
                         std::function<void(Result<EnhanceResponse>)> done) {
    prepare(cloudText, to.service, request, &client, token,
            [&client, to = std::move(to), chat = std::move(chat), request, token,
             done = std::move(done)](Result<std::shared_ptr<CloudSendPlan>> prepared) mutable {
                if (!prepared)
                    return done(prepared.error());
                std::shared_ptr<CloudSendPlan> plan = prepared.value();
                plan->markSending(request);
                // These three fields replace whatever the provider put in `chat`. The transcript
                // must be the prepared text: taking it from the request would send the words the
                // pre-pass had replaced.
                chat.transcript = plan->m_prepared.text;
                chat.systemPrompt = request.systemPrompt;
                chat.modelId = request.modelId;
                client.enhance(
                    std::move(chat), token, [&client, plan, request, to, token, done](Result<ChatClient::Reply> reply) {
                        if (!reply)
                            return done(reply.error());
                        // Read before restoring starts, so that work does not count as call time:
                        // 2,500,000,000 ns becomes 2.5 s.
                        const double callSeconds = static_cast<double>(plan->m_callClock.nsecsElapsed()) / 1e9;
                        if (plan->m_prepared.prePass)
                            report(request, QStringLiteral("Restoring entities locally"));
                        // Restoring and looking for placeholders read the whole reply: on a worker, as the pre-pass.
                        runToCompletion<EnhanceResponse>(
                            &client,
                            [plan, provider = to.provider, text = reply.value().text,
                             label = to.modelLabel(reply.value().modelName),
                             callSeconds] { return plan->response(provider, text, label, callSeconds); },
                            [token, done](EnhanceResponse response) {
                                // A cancel can arrive while the worker restores the reply; the
                                // finished response is then dropped and the run ends as cancelled.
                                if (token.isCancelled())
                                    return done(Error::cancelled());
                                done(std::move(response));
                            });
                    });
            });
}

void CloudSendPlan::prepare(const CloudBoundText& cloudText, CloudService service, const EnhanceRequest& request,
                            QObject* context, const CancelToken& token,
                            std::function<void(Result<std::shared_ptr<CloudSendPlan>>)> done) {
    CloudBoundText::Options options;
    options.allowPatternOnly = request.allowPatternOnlyRedaction;
    options.hideNameLikeWords = request.hideNameLikeWords;
    options.destination.service = service;
    options.destination.contents = {SentContent::dictation};
    // Named only when there are snippets, so that the destination describes what this message
    // really holds.
    if (!request.contextSnippets.isEmpty())
        options.destination.contents.append(SentContent::contextCart);
    cloudText.prepare(
        enhanceUserMessage(request.transcript, request.contextSnippets), options,
        [progress = request.onPrivacyProgress](const QString& stage) {
            if (progress)
                progress(stage);
        },
        context, token,
        [done = std::move(done)](Result<CloudBoundText::Prepared> prepared) {
            if (prepared)
                return done(std::make_shared<CloudSendPlan>(std::move(prepared).value()));
            done(prepared.error());
        });
}

// The stage is reported before the clock starts, so time spent in the progress callback stays out
// of the measured call.
void CloudSendPlan::markSending(const EnhanceRequest& request) {
    report(request, m_prepared.sendingStatus());
    m_callClock.start();
}

EnhanceResponse CloudSendPlan::response(EnhanceProviderID provider, const QString& reply, const QString& modelLabel,
                                        double callSeconds) const {
    EnhanceResponse response;
    response.llmCallSeconds = callSeconds;
    CloudBoundText::Prepared::Restored restored = m_prepared.restore(reply);
    // Reads the whole restored reply, so it has to come before the next line moves the text out.
    response.warning = m_prepared.replyWarning(restored);
    response.enhancedText = std::move(restored.text);
    response.modelLabel = modelLabel;
    response.usedProviderId = provider;
    // With both privacy switches off there is no pre-pass, and the spans keep their default.
    if (m_prepared.prePass)
        response.piiSpans = m_prepared.prePass->piiSpans;
    response.privacyMetrics = m_prepared.metrics();
    return response;
}

} // namespace vantrel
