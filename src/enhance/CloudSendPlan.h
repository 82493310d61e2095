// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "enhance/EnhanceRequest.h"
#include "enhance/EnhanceResponse.h"

#include <QElapsedTimer>

namespace vantrel {

class Settings;

/**
 * The steps both cloud providers share around their model call: the user message is built, the privacy
 * switches are honoured, "Sending redacted transcript to cloud" is reported, the call is timed, and the
 * response is filled in.
 *
 * Identifier redaction is not available in this build: while "vantrel.privacy.redactPII" is on, nothing
 * is sent and the enhance fails with a sentence saying so, never with unredacted text.
 */
class CloudSendPlan {
public:
    /// Reads the switches now; an error when the text may not leave the machine.
    static Result<CloudSendPlan> prepare(const EnhanceRequest& request, const Settings& settings);

    static Error redactionUnavailableError();

    /// What goes to the model as the user message.
    const QString& textToSend() const { return m_textToSend; }

    /// Reports the send stage through the request and starts the call's clock.
    void markSending(const EnhanceRequest& request);
    /// The response for `reply`, with the call time measured since markSending().
    EnhanceResponse response(EnhanceProviderID provider, const QString& reply, const QString& modelLabel) const;

private:
    explicit CloudSendPlan(QString textToSend) : m_textToSend(std::move(textToSend)) {}

    QString m_textToSend;
    QElapsedTimer m_callClock;
};

} // namespace vantrel
