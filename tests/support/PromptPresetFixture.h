// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/PromptPreset.h"

#include <QString>

#include <optional>

namespace vantrel::test {

/// A library preset with the id `id`, titled `id` in capitals, with a short body.
inline PromptPreset preset(const QString& id, bool isDefault = false,
                           std::optional<QString> providerId = std::nullopt) {
    PromptPreset preset;
    preset.id = id;
    preset.title = id.toUpper();
    preset.body = QStringLiteral("Rewrite the dictation.");
    preset.isDefault = isDefault;
    preset.providerId = std::move(providerId);
    return preset;
}

} // namespace vantrel::test
