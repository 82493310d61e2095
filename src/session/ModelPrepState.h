// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace vantrel {

/// Preparation of a model (the speech model, the local language model).
struct ModelPrepState {
    enum class Kind { preparing, failed, idle, ready };

    Kind kind = Kind::idle;
    std::optional<double> fraction; ///< preparing: share done from 0 to 1; absent while unknown
    QString text;                   ///< preparing: the label beside the progress; failed: the message shown

    static ModelPrepState preparing(std::optional<double> fraction, QString label) {
        return {Kind::preparing, fraction, std::move(label)};
    }
    static ModelPrepState failed(QString message) { return {Kind::failed, std::nullopt, std::move(message)}; }
    static ModelPrepState idle() { return {}; }
    static ModelPrepState ready() { return {Kind::ready, std::nullopt, {}}; }

    /// Same case with equal payloads; an absent fraction differs from fraction 0.
    bool operator==(const ModelPrepState&) const = default;
};

} // namespace vantrel
