// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "enhance/ChatClient.h"
#include "enhance/CloudBoundText.h"
#include "enhance/EnhanceRequest.h"
#include "enhance/EnhanceResponse.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace vantrel {

/**
 * The steps both cloud providers share around their model call: the user message goes through the privacy
 * pre-pass (CloudBoundText), the send is reported, the call is timed, and the reply is restored into the
 * response with the pre-pass's findings, measurements and warnings.
 */
class CloudSendPlan {
public:
    /// Where a provider's request goes: the service whose privacy rules apply, the provider the response
    /// names, and the label shown for the model a reply names.
    struct Destination {
        CloudService service;
        EnhanceProviderID provider;
        std::function<QString(const QString& modelName)> modelLabel;
    };

    /**
     * Prepares `request` for `to`, reports the send, and sends `chat` through `client` with the prepared user
     * message and the request's system prompt and model; the rest of `chat` (temperature, key, stream
     * callbacks) is the provider's own. `done` gets the response or the first failure, once, on `client`'s
     * thread; the pre-pass and the restore of the reply run on a worker. `cloudText` and `client` must outlive the
     * call.
     */
    static void send(const CloudBoundText& cloudText, Destination to, ChatClient& client, ChatClient::Request chat,
                     const EnhanceRequest& request, const CancelToken& token,
                     std::function<void(Result<EnhanceResponse>)> done);

    explicit CloudSendPlan(CloudBoundText::Prepared prepared) : m_prepared(std::move(prepared)) {}

private:
    /// Builds the user message of `request` for `service` and prepares it; `done` runs once on `context`'s thread.
    static void prepare(const CloudBoundText& cloudText, CloudService service, const EnhanceRequest& request,
                        QObject* context, const CancelToken& token,
                        std::function<void(Result<std::shared_ptr<CloudSendPlan>>)> done);

    /// Reports the send stage through the request and starts the call's clock.
    void markSending(const EnhanceRequest& request);
    /// The response for `reply`, identifiers restored, with the call's time. Any thread.
    EnhanceResponse response(EnhanceProviderID provider, const QString& reply, const QString& modelLabel,
                             double callSeconds) const;

    CloudBoundText::Prepared m_prepared;
    QElapsedTimer m_callClock;
};

} // namespace vantrel
