// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/ui/PromptModelTable.h"

#include "settings/ModelChoices.h"

namespace vantrel {

PromptDraft::ModelTable promptModelTable(QList<PromptDraft::ModelChoice> localModelChoices) {
    return [local = std::move(localModelChoices)](EnhanceProviderID provider) -> QList<PromptDraft::ModelChoice> {
        switch (provider) {
        case EnhanceProviderID::cloud:
            return openRouterModelChoices();
        case EnhanceProviderID::onDevice:
            return {};
        case EnhanceProviderID::bedrock:
            return bedrockModelChoices();
        case EnhanceProviderID::localModel:
            return local;
        }
        return {};
    };
}

} // namespace vantrel
