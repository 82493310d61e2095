// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/EnhanceProviderID.h"

namespace vantrel {

QString rawValue(EnhanceProviderID provider) {
    switch (provider) {
    case EnhanceProviderID::cloud:
        return QStringLiteral("cloud-openrouter");
    case EnhanceProviderID::onDevice:
        return QStringLiteral("apple-foundation");
    case EnhanceProviderID::bedrock:
        return QStringLiteral("bedrock-au");
    case EnhanceProviderID::localModel:
        return QStringLiteral("mlx-local");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<EnhanceProviderID> enhanceProviderFromRawValue(const QString& text) {
    for (EnhanceProviderID provider : allEnhanceProviderIDs) {
        if (rawValue(provider) == text)
            return provider;
    }
    return std::nullopt;
}

QString displayName(EnhanceProviderID provider) {
    switch (provider) {
    case EnhanceProviderID::cloud:
        return QStringLiteral("Cloud (OpenRouter)");
    case EnhanceProviderID::onDevice:
        return QStringLiteral("On-device (system model)");
    case EnhanceProviderID::bedrock:
        return QStringLiteral("Cloud (AWS Bedrock \u2014 AU)");
    case EnhanceProviderID::localModel:
        return QStringLiteral("On-device LLM (local)");
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace vantrel
