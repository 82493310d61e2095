// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/LineEditError.h"
#include "editor/TextRange.h"

#include <QList>
#include <QString>

namespace vantrel {

/**
 * The range that a set of 1-based visual line numbers addresses in `text`, whose visual lines are `lines`
 * (visualLineRanges): from the start of the smallest line to the end of the largest, every line between
 * included, with the line break that ends the last one.
 *
 * Fails with emptyLine for an empty set or a range that holds only white space, and with noSuchLine for a
 * number beyond the line count, or below 1 (reported with that number).
 */
LineEditResult resolveLineRange(const QList<TextRange>& lines, const QList<int>& lineNumbers, const QString& text);

} // namespace vantrel
