// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/LineRangeResolver.h"

#include <algorithm>

namespace vantrel {

LineEditResult resolveLineRange(const QList<TextRange>& lines, const QList<int>& lineNumbers, const QString& text) {
    if (lineNumbers.isEmpty())
        return LineEditError::emptyLine();
    const auto [first, last] = std::minmax_element(lineNumbers.begin(), lineNumbers.end());
    const int count = int(lines.size());
    // Both bounds must hold before the list is indexed below.
    if (count < *last)
        return LineEditError::noSuchLine(*last, count);
    if (*first < 1)
        return LineEditError::noSuchLine(*first, count);

    const int start = lines[*first - 1].location;
    const TextRange range{start, lines[*last - 1].end() - start};
    if (!range.fitsIn(int(text.size())))
        return LineEditError::noteChanged(); // the lines were laid out for another text
    // sliced() needs a range inside the text, hence the fit test before it.
    if (text.sliced(range.location, range.length).trimmed().isEmpty())
        return LineEditError::emptyLine();
    return range;
}

} // namespace vantrel
