// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/EnhanceProviderID.h"

namespace vantrel {

// Maps back ends to their text keys and back. The reverse lookup compares against the forward
// mapping, so both directions share one set of strings. A prompt preset holding an unrecognised
// key falls back to the session's selected back end.
QString rawValue(EnhanceProviderID provider) {
    switch (provider) {
    case EnhanceProviderID::cloud:
        return QStringLiteral("cloud-openrouter");
    case EnhanceProviderID::onDevice:
        return QStringLiteral("apple-foundation");
    case EnhanceProviderID::bedrock:
        return QStringLiteral("bedrock-au");
    case EnhanceProviderID::mlxLocal:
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

} // namespace vantrel
