// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/EnhanceProviderRegistry.h"

namespace vantrel {

// Takes ownership of the back ends and hands out non-owning pointers, valid while the registry
// lives. Entries must not be null, since each is asked for its id.
EnhanceProviderRegistry::EnhanceProviderRegistry(std::vector<std::unique_ptr<EnhanceProvider>> providers) {
    for (auto& provider : providers) {
        const EnhanceProviderID id = provider->id();
        m_providers.try_emplace(id, std::move(provider));
    }
}

EnhanceProvider* EnhanceProviderRegistry::provider(EnhanceProviderID id) const {
    const auto it = m_providers.find(id);
    return it == m_providers.end() ? nullptr : it->second.get();
}

} // namespace vantrel
