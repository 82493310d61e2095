// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/EnhanceProviderID.h"

#include "records/EnhanceBackEnd.h"

namespace vantrel {

// Converts provider ids to and from text using the records of enhanceBackEnd(), and keeps no names
// of its own.
QString rawValue(EnhanceProviderID provider) { return enhanceBackEnd(provider).storedId; }

std::optional<EnhanceProviderID> enhanceProviderFromRawValue(const QString& text) {
    // The stored ids are distinct, so at most one record matches; letter case counts.
    for (EnhanceProviderID provider : allEnhanceProviderIDs) {
        const EnhanceBackEnd& backEnd = enhanceBackEnd(provider);
        if (backEnd.storedId == text)
            return backEnd.id;
    }
    return std::nullopt;
}

QString displayName(EnhanceProviderID provider) { return enhanceBackEnd(provider).label; }

} // namespace vantrel
