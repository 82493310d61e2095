// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/**
 * A received letter cut to prompt size, keeping its head and the sign-off where the referrer signs. The
 * trimmed text comes back whole up to 6000 user-perceived characters. A longer one is cut 600 characters
 * after its earliest sign-off ("Yours sincerely", "Kind regards", "Regards,", …, case aside); when that lies
 * past 6000, the first 5400 characters, the joint "\n\n[…]\n\n" and the sign-off with its 600 characters;
 * with no sign-off, the first 4000 characters, the joint and the last 2000. Pure.
 */
QString priorLetterExcerpt(const QString& text);

} // namespace vantrel
