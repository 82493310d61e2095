// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/CloudSendPlan.h"

namespace vantrel {

namespace {

void report(const EnhanceRequest& request, const QString& stage) {
    if (request.onPrivacyProgress)
        request.onPrivacyProgress(stage);
}

} // namespace

void CloudSendPlan::send(const CloudBoundText& cloudText, Destination to, ChatClient& client, ChatClient::Request chat,
                         const EnhanceRequest& request, const CancelToken& token,
                         std::function<void(Result<EnhanceResponse>)> done) {
    prepare(
        cloudText, to.service, request, &client, token,
        [&client, to = std::move(to), chat = std::move(chat), request, token,
         done = std::move(done)](Result<std::shared_ptr<CloudSendPlan>> prepared) mutable {
            if (!prepared)
                return done(prepared.error());
            std::shared_ptr<CloudSendPlan> plan = prepared.value();
            plan->markSending(request);
            chat.transcript = plan->m_prepared.text;
            chat.systemPrompt = request.systemPrompt;
            chat.modelId = request.modelId;
            client.enhance(std::move(chat), token, [plan, request, to, done](Result<ChatClient::Reply> reply) {
                if (!reply)
                    return done(reply.error());
                done(plan->response(request, to.provider, reply.value().text, to.modelLabel(reply.value().modelName)));
            });
        });
}

void CloudSendPlan::prepare(const CloudBoundText& cloudText, CloudService service, const EnhanceRequest& request,
                            QObject* context, const CancelToken& token,
                            std::function<void(Result<std::shared_ptr<CloudSendPlan>>)> done) {
    CloudBoundText::Options options;
    options.allowPatternOnly = request.allowPatternOnlyRedaction;
    options.destination.service = service;
    options.destination.contents = {SentContent::dictation};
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
            if (!prepared)
                return done(prepared.error());
            done(std::make_shared<CloudSendPlan>(std::move(prepared).value()));
        });
}

void CloudSendPlan::markSending(const EnhanceRequest& request) {
    report(request, m_prepared.sendingStatus());
    m_callClock.start();
}

EnhanceResponse CloudSendPlan::response(const EnhanceRequest& request, EnhanceProviderID provider, const QString& reply,
                                        const QString& modelLabel) const {
    EnhanceResponse response;
    response.llmCallSeconds = static_cast<double>(m_callClock.nsecsElapsed()) / 1e9;
    if (m_prepared.prePass)
        report(request, QStringLiteral("Restoring entities locally"));
    CloudBoundText::Prepared::Restored restored = m_prepared.restore(reply);
    response.warning = m_prepared.replyWarning(restored);
    response.enhancedText = std::move(restored.text);
    response.modelLabel = modelLabel;
    response.usedProviderId = provider;
    if (m_prepared.prePass)
        response.piiSpans = m_prepared.prePass->piiSpans;
    response.privacyMetrics = m_prepared.metrics();
    return response;
}

} // namespace vantrel
