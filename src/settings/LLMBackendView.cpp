// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/LLMBackendView.h"

#include "enhance/OnDeviceEnhanceProvider.h"
#include "records/EnhanceBackEnd.h"

#include <QLocale>

namespace vantrel {

// Turns the selected back end, the local model's details and the system model's state into picker
// flags and a caption. The record from enhanceBackEnd decides through its models value, so no
// provider is compared by id here. At most one of the three pickers is on, because all the flags
// test that one value.
LLMBackendView LLMBackendView::of(EnhanceProviderID selected, const LocalModelSpec& localModel,
                                  SystemLanguageModel::Availability systemModel) {
    LLMBackendView view;
    const EnhanceModelList models = enhanceBackEnd(selected).models;
    view.bedrockPickerEnabled = models == EnhanceModelList::bedrock;
    view.openRouterPickerEnabled = models == EnhanceModelList::openRouter;
    // Tested before the system model's state, so a local selection keeps its own caption even when
    // systemModel carries a reason.
    if (models == EnhanceModelList::local) {
        view.showsLocalModelPicker = true;
        view.caption = localModel.blurb +
                       QStringLiteral(" Runs through llama.cpp \u2014 free, private, no network. Downloads ") +
                       localModel.downloadSize + QStringLiteral(" on first use.");
    } else if (const std::optional<QString> reason =
                   OnDeviceEnhanceProvider::systemModelUnavailableReason(systemModel)) {
        view.caption = QStringLiteral("On-device unavailable \u2014 %1.").arg(*reason);
    } else {
        // Reached for every selection without the local list, Bedrock and OpenRouter included,
        // when no reason came back. QLocale groups the digits: 4096 would read 4,096 in an English
        // locale.
        view.caption = QStringLiteral("On-device runs the local Qwen3 model through llama.cpp with a %1-token window. "
                                      "Free, private, no network.")
                           .arg(QLocale().toString(SystemLanguageModel::contextTokens));
    }
    return view;
}

QString LLMBackendView::symbol(EnhanceProviderID provider) { return enhanceBackEnd(provider).symbol; }

QString LLMBackendView::bedrockCaption() {
    return QStringLiteral(
        "Inference runs in AWS Sydney via Australia-only (au.) Bedrock profiles \u2014 transcripts stay "
        "in Australian regions.");
}

QString LLMBackendView::openRouterCaption() {
    return QStringLiteral("Only used when the Cloud (OpenRouter) backend is selected. Local transcription always uses "
                          "Parakeet TDT v3 on this computer.");
}

} // namespace vantrel
