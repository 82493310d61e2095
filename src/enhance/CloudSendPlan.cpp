// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/CloudSendPlan.h"

#include "core/Settings.h"

namespace vantrel {

Result<CloudSendPlan> CloudSendPlan::prepare(const EnhanceRequest& request, const Settings& settings) {
    if (settings.boolValue(SettingsKeys::redactPII, false))
        return redactionUnavailableError();
    return CloudSendPlan(enhanceUserMessage(request.transcript, request.contextSnippets));
}

Error CloudSendPlan::redactionUnavailableError() {
    return Error::failure(QStringLiteral("Patient-identifier redaction is switched on, but this version cannot redact "
                                         "yet, so nothing was sent. Switch off redaction in Settings \u25B8 Privacy to "
                                         "enhance in the cloud \u2014 the transcript was not enhanced."),
                          QStringLiteral("redaction requested but unavailable"));
}

void CloudSendPlan::markSending(const EnhanceRequest& request) {
    if (request.onPrivacyProgress)
        request.onPrivacyProgress(QStringLiteral("Sending redacted transcript to cloud"));
    m_callClock.start();
}

EnhanceResponse CloudSendPlan::response(EnhanceProviderID provider, const QString& reply, const QString& modelLabel) const {
    EnhanceResponse response;
    response.enhancedText = reply;
    response.modelLabel = modelLabel;
    response.usedProviderId = provider;
    response.llmCallSeconds = static_cast<double>(m_callClock.nsecsElapsed()) / 1e9;
    return response;
}

} // namespace vantrel
