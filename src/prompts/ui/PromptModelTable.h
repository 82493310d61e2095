// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "prompts/PromptDraft.h"

namespace vantrel {

/**
 * The models the prompt editor offers per back end: the OpenRouter and Bedrock lists of the LLM settings,
 * the local model catalogue `localModelChoices`, and none for the system model, which runs one fixed model.
 */
PromptDraft::ModelTable promptModelTable(QList<PromptDraft::ModelChoice> localModelChoices);

} // namespace vantrel
