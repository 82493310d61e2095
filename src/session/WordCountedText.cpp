// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/WordCountedText.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

constexpr qsizetype compareBlock = 4096; // code units; memcmp compares a block far faster than a loop

/// How many code units `a` and `b` share at their start.
qsizetype commonPrefix(QStringView a, QStringView b) {
    const qsizetype limit = std::min(a.size(), b.size());
    qsizetype at = 0;
    while (at + compareBlock <= limit && std::memcmp(a.data() + at, b.data() + at, compareBlock * sizeof(QChar)) == 0)
        at += compareBlock;
    while (at < limit && a[at] == b[at])
        ++at;
    return at;
}

/// How many code units `a` and `b` share at their end, at most `limit`.
qsizetype commonSuffix(QStringView a, QStringView b, qsizetype limit) {
    qsizetype at = 0;
    while (at + compareBlock <= limit &&
           std::memcmp(a.data() + a.size() - at - compareBlock, b.data() + b.size() - at - compareBlock,
                       compareBlock * sizeof(QChar)) == 0)
        at += compareBlock;
    while (at < limit && a[a.size() - 1 - at] == b[b.size() - 1 - at])
        ++at;
    return at;
}

/// The words that start at the positions from `first` to `last` (both included) of `text`.
template <class Text>
int wordStarts(const Text& text, qsizetype first, qsizetype last) {
    int starts = 0;
    for (qsizetype i = first; i <= std::min(last, text.size() - 1); ++i)
        starts += int(!text.at(i).isSpace() && (i == 0 || text.at(i - 1).isSpace()));
    return starts;
}

} // namespace

bool WordCountedText::assign(const QString& text) {
    const QString& old = m_text.text();
    // The same text is usually the very same string.
    if (text.isSharedWith(old))
        return false;
    // Whether a word starts at a position depends on it and the one before: outside the changed span and the
    // position after it, nothing changed.
    const qsizetype prefix = commonPrefix(old, text);
    if (prefix == old.size() && prefix == text.size())
        return false;
    const qsizetype suffix = commonSuffix(old, text, std::min(old.size(), text.size()) - prefix);
    m_words += wordStarts(QStringView(text), prefix, text.size() - suffix) -
               wordStarts(QStringView(old), prefix, old.size() - suffix);
    m_text = GatheredText(text);
    return true;
}

bool WordCountedText::replace(qsizetype position, qsizetype removed, QStringView inserted) {
    const int before = wordStarts(m_text, position, position + removed);
    if (!m_text.replace(position, removed, inserted))
        return false;
    m_words += wordStarts(m_text, position, position + inserted.size()) - before;
    return true;
}

} // namespace vantrel
