// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/**
 * The expression (matched ignoring case) of a calendar date as dictated or typed: 12/03/1975, 12-03-1975,
 * 15 05 2007, 12/03/75, 18-8-03, 12.03.1975, 1975-03-12, 1944/08/02, 10-Dec-1994, 2-Jul-52, 5 March 1990, March 5,
 * 1990, 3rd May 1958, the third of May 1958, May the third, 1958, and a year said in words ("nineteen fifty-eight"). A
 * year alone, a month alone and a day and month without a year are no date.
 */
QString datePattern();

} // namespace vantrel
