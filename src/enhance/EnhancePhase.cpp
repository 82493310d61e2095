// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/EnhancePhase.h"

#include <initializer_list>
#include <utility>

namespace vantrel {

// Lower-cases the status text and tests it against an ordered keyword table, so matching ignores
// case and falls back to a general phase.
EnhancePhase enhancePhaseFromStatusText(const QString& statusText) {
    static const std::initializer_list<std::pair<const char*, EnhancePhase>> rules{
        {"download", EnhancePhase::downloading},    {"verif", EnhancePhase::verifying},
        {"extract", EnhancePhase::verifying},       {"prepar", EnhancePhase::preparing},
        {"loading model", EnhancePhase::preparing}, {"send", EnhancePhase::uploading},
        {"upload", EnhancePhase::uploading},        {"receiv", EnhancePhase::receiving},
        {"streaming", EnhancePhase::receiving},
    };
    const QString text = statusText.toLower();
    // Order decides when several keywords occur: "Verifying download" contains both "verif" and
    // "download" and yields downloading, the earlier rule.
    for (const auto& [keyword, phase] : rules) {
        if (text.contains(QLatin1String(keyword)))
            return phase;
    }
    return EnhancePhase::processing;
}

} // namespace vantrel
