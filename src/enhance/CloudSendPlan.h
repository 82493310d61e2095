// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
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
    /// Builds the user message of `request` for `service` and prepares it; `done` runs once on `context`'s thread.
    static void prepare(const CloudBoundText& cloudText, CloudService service, const EnhanceRequest& request,
                        QObject* context, const CancelToken& token,
                        std::function<void(Result<std::shared_ptr<CloudSendPlan>>)> done);

    /// What goes to the model as the user message.
    const QString& textToSend() const { return m_prepared.text; }

    /// Reports the send stage through the request and starts the call's clock.
    void markSending(const EnhanceRequest& request);
    /// The response for `reply`, identifiers restored, with the call time measured since markSending().
    EnhanceResponse response(const EnhanceRequest& request, EnhanceProviderID provider, const QString& reply,
                             const QString& modelLabel) const;

    explicit CloudSendPlan(CloudBoundText::Prepared prepared) : m_prepared(std::move(prepared)) {}

private:
    CloudBoundText::Prepared m_prepared;
    QElapsedTimer m_callClock;
};

} // namespace vantrel
