// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QStringView>

/// Trimming with an explicit set of characters, for texts whose line breaks or other white space carry meaning.
namespace vantrel::trim {

namespace detail {

template <typename View, typename IsTrimmed>
View trimmed(View text, IsTrimmed isTrimmed) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmed(text[start]))
        ++start;
    while (end > start && isTrimmed(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

} // namespace detail

/// `text` without the characters at either end for which `isTrimmed` holds.
template <typename IsTrimmed>
QStringView matching(QStringView text, IsTrimmed isTrimmed) {
    return detail::trimmed(text, isTrimmed);
}

/// `text` without the spaces and tabs at either end (line breaks and other white space stay).
inline QStringView spacesAndTabs(QStringView text) {
    return detail::trimmed(text, [](QChar c) { return c == u' ' || c == u'\t'; });
}

/// The same for bytes of a wire format.
inline QByteArrayView spacesAndTabs(QByteArrayView bytes) {
    return detail::trimmed(bytes, [](char c) { return c == ' ' || c == '\t'; });
}

} // namespace vantrel::trim
