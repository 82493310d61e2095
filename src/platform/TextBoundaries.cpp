// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TextBoundaries.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace vantrel::TextBoundaries {

namespace {

using Factory = icu::BreakIterator* (*)(const icu::Locale&, UErrorCode&);

/// Calls `boundary` with every break position of `text` after the start, in order.
template <class Boundary>
bool forEachBoundary(QStringView text, Factory create, Boundary boundary) {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale: the rules must not change with the user's language settings.
    std::unique_ptr<icu::BreakIterator> iterator(create(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator)
        return false;
    const icu::UnicodeString input(false, reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
    iterator->setText(input);
    iterator->first();
    for (int32_t position = iterator->next(); position != icu::BreakIterator::DONE; position = iterator->next())
        boundary(qsizetype(position));
    return true;
}

} // namespace

QList<std::pair<qsizetype, qsizetype>> sentences(QStringView text) {
    QList<std::pair<qsizetype, qsizetype>> spans;
    qsizetype start = 0;
    const bool ok = forEachBoundary(text, &icu::BreakIterator::createSentenceInstance, [&](qsizetype end) {
        spans.append({start, end});
        start = end;
    });
    if (!ok && !text.isEmpty())
        spans = {{0, text.size()}};
    return spans;
}

} // namespace vantrel::TextBoundaries
