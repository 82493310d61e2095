// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/SpanCategory.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vantrel {

/**
 * One stretch of text found by the privacy pre-pass. It carries no position: later steps find `text` again
 * by searching for it.
 */
struct DetectedSpan {
    SpanCategory type = SpanCategory::personName;
    QString text;                       ///< exactly as it stands in the input
    std::optional<QString> replacement; ///< the corrected name of a drugName span; absent for identifiers

    bool operator==(const DetectedSpan&) const = default;

    QJsonObject toJson() const;
    /// Throws json::DecodeError; an unknown "type" fails.
    static DetectedSpan fromJson(const QJsonValue& value);
};

} // namespace vantrel
