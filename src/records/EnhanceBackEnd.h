// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/EnhanceProviderID.h"

#include <QLatin1StringView>
#include <QString>

namespace vantrel {

/// The list a back end's model is picked from.
enum class EnhanceModelList {
    openRouter, ///< the OpenRouter models of the LLM settings
    bedrock,    ///< the proxy's models of the LLM settings
    local,      ///< the local model catalogue
    none,       ///< the system model runs one fixed model
};

/// What the application knows of one language-model back end; each fact about a back end is written here once.
struct EnhanceBackEnd {
    EnhanceProviderID id;
    QString storedId;     ///< in the user defaults and preset files: never changes
    QString label;        ///< status lines, log lines and pickers: "Cloud (OpenRouter)"
    QString shortName;    ///< beside a preset's title in the prompt picker: "Cloud"
    QString progressName; ///< in the progress chip: "OpenRouter"
    QString symbol;       ///< the icon beside it in the back-end picker
    bool onDevice;        ///< runs on this computer, so the dictation never leaves it
    EnhanceModelList models;
    QString defaultModelId;       ///< the model until another is chosen; empty for the fixed system model
    QLatin1StringView keyAccount; ///< the keyring account of its API key; empty when it needs none
    double typicalCharsPerSecond; ///< the output rate an estimate assumes before a run was measured
};

/// The record of `id`.
const EnhanceBackEnd& enhanceBackEnd(EnhanceProviderID id);

/// The model label of a version the Bedrock proxy wrote with `modelId`: "Bedrock AU · claude-sonnet-4-6".
QString bedrockModelLabel(const QString& modelId);

} // namespace vantrel
