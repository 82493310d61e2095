// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/SpanCategory.h"

namespace vantrel {

// Gives each category its text and finds the category for a text by trying them all against that
// same mapping, so each spelling stands in one place.
QString rawValue(SpanCategory category) {
    switch (category) {
    case SpanCategory::personName:
        return QStringLiteral("personName");
    case SpanCategory::dateOfBirth:
        return QStringLiteral("dateOfBirth");
    case SpanCategory::address:
        return QStringLiteral("address");
    case SpanCategory::phoneNumber:
        return QStringLiteral("phoneNumber");
    case SpanCategory::email:
        return QStringLiteral("email");
    case SpanCategory::medicareOrSSN:
        return QStringLiteral("medicareOrSSN");
    case SpanCategory::medicalRecordNumber:
        return QStringLiteral("medicalRecordNumber");
    case SpanCategory::drugName:
        return QStringLiteral("drugName");
    }
    // Without a default label, compilers can warn when a new category lacks its case.
    Q_UNREACHABLE();
    return {};
}

std::optional<SpanCategory> spanCategoryFromRawValue(const QString& text) {
    // A category left out of allSpanCategories could be written but not read back.
    for (SpanCategory category : allSpanCategories) {
        if (rawValue(category) == text)
            return category;
    }
    return std::nullopt;
}

} // namespace vantrel
