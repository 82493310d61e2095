// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DetectedSpan.h"

#include <QList>
#include <QString>

namespace vantrel {

/**
 * The identifiers that fixed patterns find: e-mail addresses, phone numbers (Australian landlines and
 * mobiles, and any number written with a + and a country code), dates (filed as dates of birth) and
 * Medicare or social-security-style numbers. All e-mail matches come first, then phones, dates and numbers,
 * each in text order; one text matched by two patterns gives two spans. Matching ignores case.
 *
 * The patterns are compiled once per process; safe to call from any thread.
 */
QList<DetectedSpan> detectSensitivePatterns(const QString& text);

} // namespace vantrel
