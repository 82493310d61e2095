// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/**
 * Whether `text` holds words shaped like a person's name: a title followed by a capitalised word ("Dr Lee",
 * "Mrs. Ostrova"), two capitalised words in a row ("Anna Quellan"), or a relation or carer followed by one
 * ("his wife Maria", "her son, Tom"). A cheap second opinion for when the on-device check reports no person at
 * all; places and clinic names look the same, so it asks, never decides.
 */
bool holdsNameLikeWords(const QString& text);

} // namespace vantrel
