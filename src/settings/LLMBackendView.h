// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ondevice/LocalModelSpec.h"
#include "platform/SystemLanguageModel.h"
#include "records/EnhanceProviderID.h"

#include <QString>

namespace vantrel {

/**
 * What the LLM tab's back-end and model sections show for the selected back end: every back end may be
 * chosen whether or not it can run; the tab only says, in the first section's caption, whether the system
 * model can.
 */
struct LLMBackendView {
    /// The local back end is selected: its model picker shows, with the local model's caption.
    bool showsLocalModelPicker = false;
    /// The caption under the back-end picker (or under the local-model picker).
    QString caption;
    bool bedrockPickerEnabled = false;
    bool openRouterPickerEnabled = false;

    /// `localModel` describes the session's selected local model (LocalModelSpec::resolve).
    static LLMBackendView of(EnhanceProviderID selected, const LocalModelSpec& localModel,
                             SystemLanguageModel::Availability systemModel);

    /// The symbol beside each back end in the picker.
    static QString symbol(EnhanceProviderID provider);

    static QString bedrockCaption();
    static QString openRouterCaption();
};

} // namespace vantrel
