// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/**
 * Whether the word of a person's name at `start` (`length` units) of `text` stands as the name there: it begins
 * with a capital, and it is plainly not the clinical word or the month that shares its letters. Plainly not the
 * name: an eponym ("Graves' disease", "Hodgkin lymphoma", "Bell's palsy"), a word after "non-" ("non-Hodgkin"),
 * and a month in a date or after a word of time ("3 May", "May 2025", "in May", "since June").
 */
bool standsAsName(const QString& text, qsizetype start, qsizetype length);

} // namespace vantrel
