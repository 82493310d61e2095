// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/ChatEndpoint.h"

#include "core/LoopbackHost.h"
#include "core/Settings.h"
#include "records/EnhanceBackEnd.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vantrel {

namespace {

// Builds the two ChatEndpoint values as plain data plus closures that work out addresses when
// called. The OpenRouter closures hand back addresses fixed at construction, while the Bedrock
// ones read the settings anew at each call. Completions and key probes for Bedrock both go through
// bedrockCompletionsUrl, so neither gets an address that failed the override check.
QUrl withPath(QUrl origin, const QString& path) {
    origin.setPath(path);
    return origin;
}

// The host test also catches an override typed without a scheme: "proxy.example.com" parses as a
// bare path with no host. Credentials in the address are refused whatever the scheme.
bool isAcceptableOverride(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

QUrl appendingPathComponent(QUrl base, const QString& component) {
    QString path = base.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    base.setPath(path + component);
    return base;
}

Result<QUrl> bedrockCompletionsUrl(const Settings& settings) {
    const QString override = settings.stringValue(SettingsKeys::bedrockEndpointOverride).trimmed();
    QUrl base = ChatEndpoint::bedrockDefaultBase();
    if (!override.isEmpty()) {
        // Strict mode leaves a malformed address invalid, where Qt's default mode would try to
        // repair it into one the user did not write.
        base = QUrl(override, QUrl::StrictMode);
        // A refused override fails the call instead of falling back to the built-in base, so the
        // transcript never goes to a host the user did not choose.
        if (!isAcceptableOverride(base))
            return ChatEndpoint::refusedOverrideError();
    }
    return appendingPathComponent(base, QStringLiteral("v1/chat/completions"));
}

/// The proxy has no key-information call: a one-token completion shows whether it takes the key.
QByteArray oneTokenPing() {
    const QJsonObject body{
        {QStringLiteral("model"), enhanceBackEnd(EnhanceProviderID::bedrock).defaultModelId},
        {QStringLiteral("max_tokens"), 1},
        {QStringLiteral("messages"), QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                            {QStringLiteral("content"), QStringLiteral("ping")}}}},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace

QUrl ChatEndpoint::openRouterOrigin() { return QUrl(QStringLiteral("https://openrouter.ai")); }

// Any path in `origin` is replaced, not extended.
ChatEndpoint ChatEndpoint::openRouter(QUrl origin) {
    const QUrl completions = withPath(origin, QStringLiteral("/api/v1/chat/completions"));
    const QUrl keyInfo = withPath(origin, QStringLiteral("/api/v1/key"));
    ChatEndpoint endpoint;
    endpoint.errors = &ChatErrors::openRouter();
    endpoint.keyAccount = QString(enhanceBackEnd(EnhanceProviderID::cloud).keyAccount);
    endpoint.headers = {{"HTTP-Referer", "https://vantrel.app"}};
    // The reply comes whole once the note is written, and a long note takes the model minutes.
    endpoint.completionTimeout = std::chrono::milliseconds(600'000);
    endpoint.completionDeadline = std::chrono::milliseconds(600'000);
    endpoint.completionsUrl = [completions]() -> Result<QUrl> { return completions; };
    // The empty body makes this probe a GET.
    endpoint.keyProbe = [keyInfo]() -> Result<KeyProbe> { return KeyProbe{keyInfo, {}}; };
    return endpoint;
}

QUrl ChatEndpoint::bedrockDefaultBase() { return QUrl(QStringLiteral("https://bedrock-proxy.vantrel.app/")); }

ChatEndpoint ChatEndpoint::bedrock(Settings& settings) {
    ChatEndpoint endpoint;
    endpoint.errors = &ChatErrors::bedrock();
    endpoint.keyAccount = QString(enhanceBackEnd(EnhanceProviderID::bedrock).keyAccount);
    endpoint.streamed = true;
    endpoint.headers = {{"Accept", "text/event-stream"}};
    endpoint.completionTimeout = std::chrono::milliseconds(120'000);
    // Separate from the silence limit above: a stream sending a piece every 100 s never trips the
    // 120 s limit, but ends at 300 s.
    endpoint.completionDeadline = std::chrono::milliseconds(300'000);
    endpoint.completionsUrl = [&settings]() { return bedrockCompletionsUrl(settings); };
    endpoint.keyProbe = [&settings]() -> Result<KeyProbe> {
        const Result<QUrl> url = bedrockCompletionsUrl(settings);
        // Swaps the refusal's long sentence, which speaks of a transcript, for a line that fits
        // the key check.
        if (!url)
            return Error::failure(QStringLiteral("Endpoint must be an https address."));
        return KeyProbe{url.value(), oneTokenPing()};
    };
    return endpoint;
}

Error ChatEndpoint::refusedOverrideError() {
    return Error::failure(
        QStringLiteral("The Bedrock endpoint set as bedrockEndpointOverride in Vantrel.conf is not a "
                       "secure https address. Correct or remove that line \u2014 the transcript was not "
                       "enhanced."),
        QStringLiteral("endpoint override refused"));
}

} // namespace vantrel
