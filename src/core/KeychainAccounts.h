// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLatin1StringView>

/// The service every secret of the application is kept under, and one account name per secret.
namespace vantrel::KeychainAccounts {

inline constexpr QLatin1StringView service{"com.vantrel.macos"};

inline constexpr QLatin1StringView historyEncryptionKey{"history-encryption-key"};
inline constexpr QLatin1StringView llmApiKey{"llm-api-key"};
inline constexpr QLatin1StringView bedrockApiKey{"bedrock-api-key"};
inline constexpr QLatin1StringView consensusOAuth{"consensus-oauth"};
inline constexpr QLatin1StringView consensusClientId{"consensus-client-id"};
inline constexpr QLatin1StringView consensusEnterpriseKey{"consensus-enterprise-key"};

} // namespace vantrel::KeychainAccounts
