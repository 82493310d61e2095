// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TextBoundaries.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vantrel::TextBoundaries {

namespace {

using Factory = icu::BreakIterator* (*)(const icu::Locale&, UErrorCode&);

/// One iterator of each kind per thread: making one costs far more than a short text's iteration.
icu::BreakIterator* iteratorFor(Factory create) {
    thread_local std::unique_ptr<icu::BreakIterator> sentence;
    thread_local std::unique_ptr<icu::BreakIterator> character;
    std::unique_ptr<icu::BreakIterator>& slot =
        create == &icu::BreakIterator::createCharacterInstance ? character : sentence;
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        // The root locale: the rules must not change with the user's language settings.
        slot.reset(create(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            slot.reset();
    }
    return slot.get();
}

/// Calls `boundary` with every break position of `text` after the start, in order.
template <class Boundary>
bool forEachBoundary(QStringView text, Factory create, Boundary boundary) {
    icu::BreakIterator* iterator = iteratorFor(create);
    if (!iterator)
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

QList<std::pair<qsizetype, qsizetype>> graphemes(QStringView text) {
    QList<std::pair<qsizetype, qsizetype>> spans;
    qsizetype start = 0;
    const bool ok = forEachBoundary(text, &icu::BreakIterator::createCharacterInstance, [&](qsizetype end) {
        spans.append({start, end});
        start = end;
    });
    if (!ok)
        for (qsizetype i = 0; i < text.size(); ++i)
            spans.append({i, i + 1});
    return spans;
}

} // namespace vantrel::TextBoundaries
