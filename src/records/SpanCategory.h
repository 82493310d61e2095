// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vantrel {

/// Category of a patient identifier (or of a misspelt drug name). The raw value is the case name.
enum class SpanCategory {
    personName,
    dateOfBirth,
    address,
    phoneNumber,
    email,
    medicareOrSSN,
    medicalRecordNumber,
    drugName,
};

inline constexpr std::array allSpanCategories{
    SpanCategory::personName,          SpanCategory::dateOfBirth, SpanCategory::address,
    SpanCategory::phoneNumber,         SpanCategory::email,       SpanCategory::medicareOrSSN,
    SpanCategory::medicalRecordNumber, SpanCategory::drugName,
};

QString rawValue(SpanCategory category);
/// Nothing for a text that names no category.
std::optional<SpanCategory> spanCategoryFromRawValue(const QString& rawValue);

} // namespace vantrel
