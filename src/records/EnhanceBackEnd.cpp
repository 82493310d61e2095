// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/EnhanceBackEnd.h"

#include "core/KeychainAccounts.h"

#include <array>
#include <cstddef>

namespace vantrel {

// Holds the fixed facts of the four language-model back ends and hands out a record by id. The
// table is built once, on the first call, and lasts until the program exits, so callers may keep
// the returned reference. Records are found by position, not by search, so their order must match
// EnhanceProviderID. The stored ids are also what enhanceProviderFromRawValue() compares against,
// so changing one would leave saved values unmatched.
const EnhanceBackEnd& enhanceBackEnd(EnhanceProviderID id) {
    // In declaration order of EnhanceProviderID, so an id is its record's index.
    static const std::array<EnhanceBackEnd, allEnhanceProviderIDs.size()> backEnds{{
        {.id = EnhanceProviderID::cloud,
         .storedId = QStringLiteral("cloud-openrouter"),
         .label = QStringLiteral("Cloud (OpenRouter)"),
         .shortName = QStringLiteral("Cloud"),
         .progressName = QStringLiteral("OpenRouter"),
         .symbol = QStringLiteral("cloud"),
         .onDevice = false,
         .models = EnhanceModelList::openRouter,
         .defaultModelId = QStringLiteral("anthropic/claude-opus-4-6"),
         .keyAccount = KeychainAccounts::llmApiKey,
         .typicalCharsPerSecond = 135},
        {.id = EnhanceProviderID::onDevice,
         .storedId = QStringLiteral("apple-foundation"),
         .label = QStringLiteral("On-device (system model)"),
         .shortName = QStringLiteral("System"),
         .progressName = QStringLiteral("on-device (system model)"),
         .symbol = QStringLiteral("cpu"),
         .onDevice = true,
         .models = EnhanceModelList::none,
         .defaultModelId = {},
         .keyAccount = {},
         .typicalCharsPerSecond = 190},
        {.id = EnhanceProviderID::bedrock,
         .storedId = QStringLiteral("bedrock-au"),
         .label = QStringLiteral("Cloud (AWS Bedrock \u2014 AU)"),
         .shortName = QStringLiteral("Bedrock"),
         .progressName = QStringLiteral("Bedrock AU"),
         .symbol = QStringLiteral("lock.icloud"),
         .onDevice = false,
         .models = EnhanceModelList::bedrock,
         .defaultModelId = QStringLiteral("claude-sonnet-4-6"),
         .keyAccount = KeychainAccounts::bedrockApiKey,
         .typicalCharsPerSecond = 145},
        {.id = EnhanceProviderID::localModel,
         .storedId = QStringLiteral("mlx-local"),
         .label = QStringLiteral("On-device LLM (local)"),
         .shortName = QStringLiteral("Local"),
         .progressName = QStringLiteral("on-device (local)"),
         .symbol = QStringLiteral("brain"),
         .onDevice = true,
         .models = EnhanceModelList::local,
         .defaultModelId = QStringLiteral("qwen3-4b-instruct-2507-4bit"),
         .keyAccount = {},
         .typicalCharsPerSecond = 105},
    }};
    // For example, bedrock has the value 2 and takes the third record. A provider added to the
    // enum and its list without a record would get a value-initialised one, whose id is cloud; the
    // assertion below, active in debug builds, would stop on it.
    const EnhanceBackEnd& backEnd = backEnds[std::size_t(id)];
    Q_ASSERT(backEnd.id == id);
    return backEnd;
}

// The "Bedrock AU" here is written apart from the record's progressName, so a change to one does
// not reach the other.
QString bedrockModelLabel(const QString& modelId) { return QStringLiteral("Bedrock AU \u00B7 ") + modelId; }

} // namespace vantrel
