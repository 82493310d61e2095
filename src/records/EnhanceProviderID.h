// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vantrel {

/// The language-model back ends, in their offered order. Raw ids are stored in the user defaults.
enum class EnhanceProviderID { cloud, onDevice, bedrock, localModel };

/// Every back end in declaration order.
inline constexpr std::array allEnhanceProviderIDs{EnhanceProviderID::cloud, EnhanceProviderID::onDevice,
                                                  EnhanceProviderID::bedrock, EnhanceProviderID::localModel};

/// "cloud-openrouter", "apple-foundation", "bedrock-au" or "mlx-local".
QString rawValue(EnhanceProviderID provider);
/// The back end of a raw id; nothing for any other text.
std::optional<EnhanceProviderID> enhanceProviderFromRawValue(const QString& rawValue);
/// The label of status lines, log lines and pickers, e.g. "Cloud (OpenRouter)".
QString displayName(EnhanceProviderID provider);

} // namespace vantrel
