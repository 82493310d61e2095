// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/MarkdownText.h"

namespace vantrel::markdown {

// Moves two indexes inward past the blanks and returns a view into the caller's characters, so an
// all-blank text gives an empty view.
QStringView trimSpacesAndTabs(QStringView text) {
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

} // namespace vantrel::markdown
