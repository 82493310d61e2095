// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/ui/PromptModelTable.h"

#include "records/EnhanceBackEnd.h"
#include "settings/ModelChoices.h"

#include <QMap>

namespace vantrel {

// Builds the three model lists once and returns a function that finds a provider's list through
// its back end. The lambda holds its own copy, and a back end without an entry gets an empty list.
PromptDraft::ModelTable promptModelTable(QList<PromptDraft::ModelChoice> localModelChoices) {
    const QMap<EnhanceModelList, QList<PromptDraft::ModelChoice>> lists{
        {EnhanceModelList::openRouter, openRouterModelChoices()},
        {EnhanceModelList::bedrock, bedrockModelChoices()},
        {EnhanceModelList::local, std::move(localModelChoices)},
    };
    return [lists](EnhanceProviderID provider) { return lists.value(enhanceBackEnd(provider).models); };
}

} // namespace vantrel
