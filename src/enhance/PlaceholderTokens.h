// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/SpanCategory.h"

#include <QList>
#include <QString>

namespace vantrel {

/// A stretch of text shaped like a bracketed placeholder, whoever wrote it.
struct PlaceholderToken {
    qsizetype start = 0;
    qsizetype length = 0;
    QString issued; ///< the form an EntityMap issues it in: "[PERSON_1]"
    /// Written in brackets, with an underscore or with its tag in capitals: no word of prose looks like it.
    /// "Person 1" or "phone-2" may be the writer's own words.
    bool plain = false;

    bool operator==(const PlaceholderToken&) const = default;
};

/// The tag of a category's placeholders: "PERSON", "DOB", "ADDRESS", "PHONE", "EMAIL", "ID", "MRN", "DRUG".
QString placeholderTag(SpanCategory category);

/**
 * Every placeholder-shaped stretch of `text`, in text order: a tag of an identifier category and a number, in
 * any capitals, with an underscore, a space, a hyphen or nothing between them, in brackets (spaces allowed
 * inside) or bare ("PERSON_1", "PERSON 1", "person-1"). A bare one never runs on into a decimal, a date or a time
 * ("ID 1.5", "DOB 3/7/82").
 */
QList<PlaceholderToken> placeholderTokens(const QString& text);

} // namespace vantrel
