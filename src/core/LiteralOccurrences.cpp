// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/LiteralOccurrences.h"

#include <algorithm>
#include <numeric>

namespace vantrel::literals {

namespace {

bool overlapsAny(const QList<Occurrence>& taken, qsizetype start, qsizetype length) {
    return std::any_of(taken.begin(), taken.end(), [&](const Occurrence& o) {
        return start < o.start + o.length && o.start < start + length;
    });
}

bool isWordCharacter(const QString& text, qsizetype at) {
    if (at < 0 || at >= text.size())
        return false;
    const QChar c = text.at(at);
    return c.isLetterOrNumber() || c.isMark() || c.isSurrogate();
}

} // namespace

QList<Occurrence> claim(const QString& text, const QStringList& needlesInPrecedence, const ClaimOptions& options) {
    QList<Occurrence> claimed;
    QList<Occurrence> taken = options.reserved;
    for (qsizetype index = 0; index < needlesInPrecedence.size(); ++index) {
        const QString& needle = needlesInPrecedence.at(index);
        if (needle.isEmpty())
            continue;
        for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1)) {
            if (options.wholeWords && (isWordCharacter(text, at - 1) || isWordCharacter(text, at + needle.size())))
                continue;
            if (overlapsAny(taken, at, needle.size()))
                continue;
            const Occurrence occurrence{at, needle.size(), index};
            claimed.append(occurrence);
            taken.append(occurrence);
        }
    }
    std::sort(claimed.begin(), claimed.end(), [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; });
    return claimed;
}

QString splice(const QString& text, const QList<Occurrence>& occurrences, const QStringList& replacements) {
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (const Occurrence& occurrence : occurrences) {
        out += QStringView(text).mid(from, occurrence.start - from);
        out += replacements.at(occurrence.needle);
        from = occurrence.start + occurrence.length;
    }
    out += QStringView(text).mid(from);
    return out;
}

QList<qsizetype> longestFirst(const QStringList& texts) {
    QList<qsizetype> order(texts.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return texts.at(a).size() > texts.at(b).size(); });
    return order;
}

} // namespace vantrel::literals
