// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vantrel {

/**
 * The stretches of `text` that look like a placeholder of one of the kinds `issued` holds ("[PERSON_1]",
 * "[DOB_2]"), in whatever form a model may have mangled it, distinct, in text order. Meant for a reply after
 * the placeholders were put back: whatever is found there was not, and its identifier is missing from the note.
 *
 * A lookalike is made of the kind's tag or a near name of it ("NAME", "PATIENT", "DATE_OF_BIRTH", "PHONE_NUMBER",
 * one letter off a long one, a plural), with or without a number, in any of these shapes:
 * - in brackets (square, curly or angle, markdown-escaped or doubled), in any capitals: "[PERSON\_1]",
 *   "\[PERSON\_1\]", "[NAME_1]", "[Person]", "{{DOB}}", "[PERSON #1]";
 * - bare with a number, in capitals or joined by an underscore: "NAME_1", "PERSON\_1", "DOB—1";
 * - bare without a number, as words joined by underscores: "DATE_OF_BIRTH";
 * - bare with a number in the capitals of prose ("Person—1"), only when it reads as a placeholder `issued`
 *   holds: "Person 12" or "Name 1" may be the writer's own words.
 * Dashes, spaces, escapes, invisible characters and digits of any script may stand inside. A bare number never
 * runs on into a decimal, a date or a time ("ID 1.5", "DOB 3/7/82").
 *
 * Never a lookalike: a stretch `writersOwn` (the text that was sent, before redaction) holds as written, since
 * a template's "[Name]" or a dictated "trial ID_2" is the clinician's, nor bracketed words that are not a kind
 * alone ("[Name of GP]").
 */
QStringList placeholderLookalikes(const QString& text, const QStringList& issued, const QString& writersOwn);

} // namespace vantrel
