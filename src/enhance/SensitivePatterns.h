// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DetectedSpan.h"

#include <QList>
#include <QString>

namespace vantrel {

/**
 * The identifiers that fixed patterns find: e-mail addresses, phone numbers (Australian landlines and mobiles
 * grouped by spaces, dots or hyphens or not at all, with "(0)" or brackets, and any number written with a + and
 * a country code), dates as DatePattern.h spells them (filed as dates of birth), Medicare numbers (the card
 * layout, or any grouping that passes the card's check digit) and social-security-style numbers, and record
 * numbers said after their label ("UR 123456", "MRN: A1234567": the number alone). All e-mail matches come
 * first, then phones, dates, card numbers and record numbers, each in text order; one text matched by two
 * patterns gives two spans. Matching ignores case.
 *
 * The patterns are compiled once per process; safe to call from any thread.
 */
QList<DetectedSpan> detectSensitivePatterns(const QString& text);

} // namespace vantrel
