// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "enhance/ChatErrors.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <utility>

namespace vantrel {

class Settings;

/**
 * One chat-completions service as ChatClient talks to it: where completions go, whether their replies stream
 * as server-sent events, the headers they carry besides the key, which stored key they use, how the key is
 * checked, and the service's failure texts. The URLs are worked out at every call, so a changed setting counts
 * from the next request.
 */
struct ChatEndpoint {
    /// What the key check sends: a GET, or a POST of `body` when it is not empty.
    struct KeyProbe {
        QUrl url;
        QByteArray body;
    };

    const ChatErrors* errors = nullptr;
    QString keyAccount;
    bool streamed = false;
    QList<std::pair<QByteArray, QByteArray>> headers; ///< on completions only
    /// How long a completion may go without traffic.
    std::chrono::milliseconds completionTimeout{0};
    /// How long a completion may take in all, however steadily the server keeps sending.
    std::chrono::milliseconds completionDeadline{0};
    std::chrono::milliseconds keyCheckTimeout{60'000};
    std::function<Result<QUrl>()> completionsUrl;
    /// Fails with the key check's line when there is nowhere to check.
    std::function<Result<KeyProbe>()> keyProbe;

    const QString& name() const { return errors->name(); }

    /// The OpenRouter API origin.
    static QUrl openRouterOrigin();
    /// OpenRouter at `origin`: replies come whole; the paths "/api/v1/chat/completions" and "/api/v1/key" are fixed.
    static ChatEndpoint openRouter(QUrl origin = openRouterOrigin());

    /// The built-in proxy base.
    static QUrl bedrockDefaultBase();
    /**
     * The Bedrock proxy: streamed replies, at the user default "bedrockEndpointOverride" when set, else at the
     * built-in base; an override that is not an https address (plain http is allowed for loopback addresses
     * only) is refused before anything is sent. `settings` must outlive the endpoint.
     */
    static ChatEndpoint bedrock(Settings& settings);
    static Error refusedOverrideError();
};

} // namespace vantrel
