// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ModelChoices.h"

#include "records/EnhanceBackEnd.h"

namespace vantrel {

// Lists the models each cloud back end offers and turns a choice into a picker row. The first
// entry of each list takes its id from the back end's record but its label from here, so a change
// of defaultModelId needs a matching label.
QList<ModelChoice> bedrockModelChoices() {
    return {{enhanceBackEnd(EnhanceProviderID::bedrock).defaultModelId, QStringLiteral("Claude Sonnet 4.6 (AU)")},
            {QStringLiteral("claude-haiku-4-5"), QStringLiteral("Claude Haiku 4.5 (AU)")},
            {QStringLiteral("claude-opus-4-6"), QStringLiteral("Claude Opus 4.6 (AU)")}};
}

QList<ModelChoice> openRouterModelChoices() {
    return {{enhanceBackEnd(EnhanceProviderID::cloud).defaultModelId, QStringLiteral("Claude Opus 4.6")},
            {QStringLiteral("openai/gpt-5"), QStringLiteral("GPT-5")},
            {QStringLiteral("google/gemini-3-pro"), QStringLiteral("Gemini 3 Pro")}};
}

// The order flips: a choice is (id, label), a row is (text, value).
ModelOption modelOptionLabel(const ModelChoice& choice) { return {choice.second, choice.first}; }

} // namespace vantrel
