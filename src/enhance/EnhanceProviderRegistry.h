// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "enhance/EnhanceProvider.h"

#include <map>
#include <memory>
#include <vector>

namespace vantrel {

/// One provider per back end, fixed at construction. GUI thread only.
class EnhanceProviderRegistry {
public:
    /// Later providers with an id already given are ignored.
    explicit EnhanceProviderRegistry(std::vector<std::unique_ptr<EnhanceProvider>> providers);

    /// The same instance for the same id on every call; null for a back end this build does not provide.
    EnhanceProvider* provider(EnhanceProviderID id) const;

private:
    std::map<EnhanceProviderID, std::unique_ptr<EnhanceProvider>> m_providers;
};

} // namespace vantrel
