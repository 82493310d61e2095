// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/CanonicalText.h"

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
    m_text.reserve(written.size());
    const auto append = [this](const QString& units, qsizetype from, qsizetype to) {
        m_text += units;
        for (qsizetype index = 0; index < units.size(); ++index) {
            m_from.append(from);
            m_to.append(to);
        }
    };
    for (qsizetype at = 0; at < written.size();) {
        qsizetype units = 1;
        const char32_t c = codePointAt(written, at, &units);
        if (QChar::isSpace(c)) {
            qsizetype end = at;
            while (end < written.size() && written.at(end).isSpace())
                ++end;
            append(QStringLiteral(" "), at, end);
            at = end;
            continue;
        }
        if (isInvisible(c)) {
            at += units;
            continue;
        }
        if (isApostrophe(c) || isDash(c)) {
            append(QString(QLatin1Char(isDash(c) ? '-' : '\'')), at, at + units);
            at += units;
            continue;
        }
        // A letter with the marks that follow it is composed as one.
        qsizetype end = at + units;
        while (end < written.size()) {
            qsizetype next = 1;
            if (!composesWithPrevious(codePointAt(written, end, &next)))
                break;
            end += next;
        }
        append(written.mid(at, end - at).normalized(QString::NormalizationForm_C), at, end);
        at = end;
    }
}

QString CanonicalText::of(const QString& text) { return CanonicalText(text).text(); }

QList<literals::Occurrence> CanonicalText::claim(const QStringList& needles,
                                                 const literals::ClaimOptions& options) const {
    QStringList canonical;
    for (const QString& needle : needles)
        canonical.append(of(needle));
    return literals::claim(m_text, canonical, options);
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
