// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/CanonicalText.h"

#include <QHash>

namespace vantrel {

namespace {

bool isApostrophe(char32_t c) {
    return c == U'\u2019' || c == U'\u2018' || c == U'\u02BC' || c == U'\u2032' || c == U'\uFF07' || c == U'`' ||
           c == U'\u00B4';
}

bool isDash(char32_t c) {
    return (c >= U'\u2010' && c <= U'\u2015') || c == U'\u2212' || c == U'\uFE63' || c == U'\uFF0D';
}

bool isInvisible(char32_t c) {
    return c == U'\u00AD' || c == U'\u200B' || c == U'\u200C' || c == U'\u200D' || c == U'\u2060' || c == U'\uFEFF';
}

/// What follows a letter and composes with it: combining marks, and the vowels and finals of Hangul syllables.
bool composesWithPrevious(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing || (c >= U'\u1160' && c <= U'\u11FF');
}

char32_t codePointAt(const QString& text, qsizetype at, qsizetype* units) {
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    }
    *units = 1;
    return c.unicode();
}

} // namespace

CanonicalText::CanonicalText(const QString& written) : m_written(written) {
    // Nearly always as long as the written text or shorter; a few letters compose to more units (U+0958).
    m_text.resize(written.size());
    QChar* out = m_text.data();
    qsizetype length = 0;
    m_from.reserve(size_t(written.size()));
    m_to.reserve(size_t(written.size()));
    const auto append = [&](QChar unit, qsizetype from, qsizetype to) {
        if (length == m_text.size()) {
            m_text.resize(m_text.size() * 2 + 1);
            out = m_text.data();
        }
        out[length++] = unit;
        m_from.push_back(from);
        m_to.push_back(to);
    };
    // What follows a code point: a mark that composes with it, or an invisible character, asks for composing.
    // Marks and joiners begin at U+0300; below it only the soft hyphen is one of them.
    const auto composingAt = [&written](qsizetype at) {
        if (at >= written.size())
            return false;
        const char16_t unit = written.at(at).unicode();
        if (unit < 0x300)
            return unit == 0x00AD;
        qsizetype units = 1;
        const char32_t c = codePointAt(written, at, &units);
        return composesWithPrevious(c) || isInvisible(c);
    };
    for (qsizetype at = 0; at < written.size();) {
        qsizetype units = 1;
        const char32_t c = codePointAt(written, at, &units);
        if (QChar::isSpace(c)) {
            qsizetype end = at;
            while (end < written.size() && written.at(end).isSpace())
                ++end;
            append(QLatin1Char(' '), at, end);
            at = end;
            continue;
        }
        if (isInvisible(c)) {
            at += units;
            continue;
        }
        if (isApostrophe(c) || isDash(c)) {
            append(QLatin1Char(isDash(c) ? '-' : '\''), at, at + units);
            at += units;
            continue;
        }
        if (units == 1 && !composingAt(at + 1) && (c < 0x80 || QChar::isLetter(c) || QChar::isDigit(c))) {
            // Nearly every character of a dictation stands as it is: no composing to do.
            if (c < 0x80 || QString(QChar(c)).normalized(QString::NormalizationForm_C).size() == 1) {
                append(QChar(c), at, at + 1);
                ++at;
                continue;
            }
        }
        // A letter with the marks that follow it is composed as one, invisible characters among them dropped.
        QString cluster = written.mid(at, units);
        qsizetype end = at + units;
        for (qsizetype next = end; next < written.size();) {
            qsizetype nextUnits = 1;
            const char32_t following = codePointAt(written, next, &nextUnits);
            if (isInvisible(following)) {
                next += nextUnits;
                continue;
            }
            if (!composesWithPrevious(following))
                break;
            cluster += written.mid(next, nextUnits);
            end = next + nextUnits;
            next = end;
        }
        for (const QChar unit : cluster.normalized(QString::NormalizationForm_C))
            append(unit, at, end);
        at = end;
    }
    m_text.truncate(length);
}

QString CanonicalText::of(const QString& text) { return CanonicalText(text).text(); }

QList<literals::Occurrence> CanonicalText::claim(const QStringList& needles,
                                                 const literals::ClaimOptions& options) const {
    QStringList canonical;
    for (const QString& needle : needles)
        canonical.append(of(needle));
    return literals::claim(m_text, canonical, options);
}

QList<std::optional<QString>> CanonicalText::firstWritten(const QStringList& needles) const {
    // A dictation repeats its identifiers: each distinct needle is canonicalised and cut once.
    QHash<QString, qsizetype> distinctOf;
    QStringList canonical;
    QList<qsizetype> distinct;
    distinct.reserve(needles.size());
    for (const QString& needle : needles) {
        auto known = distinctOf.constFind(needle);
        if (known == distinctOf.cend()) {
            known = distinctOf.insert(needle, canonical.size());
            canonical.append(of(needle));
        }
        distinct.append(*known);
    }
    QList<std::optional<QString>> found;
    found.reserve(canonical.size());
    for (const literals::Occurrence& first : literals::firstOccurrences(m_text, canonical))
        found.append(first.length > 0 ? std::optional(writtenAt(first.start, first.length)) : std::nullopt);
    QList<std::optional<QString>> written;
    written.reserve(needles.size());
    for (const qsizetype index : distinct)
        written.append(found.at(index));
    return written;
}

QList<literals::Occurrence> CanonicalText::toWritten(QList<literals::Occurrence> occurrences) const {
    for (literals::Occurrence& occurrence : occurrences) {
        if (occurrence.length <= 0)
            continue;
        const qsizetype from = m_from.at(occurrence.start);
        occurrence.length = m_to.at(occurrence.start + occurrence.length - 1) - from;
        occurrence.start = from;
    }
    return occurrences;
}

QString CanonicalText::writtenAt(qsizetype start, qsizetype length) const {
    const literals::Occurrence occurrence = toWritten({{start, length, 0}}).first();
    return m_written.mid(occurrence.start, occurrence.length);
}

} // namespace vantrel
