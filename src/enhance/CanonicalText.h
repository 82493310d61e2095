// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/LiteralOccurrences.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vantrel {

/**
 * The one spelling in which the privacy pre-pass compares texts: letters composed (NFC), every apostrophe
 * written ' and every dash -, each run of white space one space, invisible joiners and soft hyphens dropped
 * (also between a letter and its marks).
 * It keeps where each of its units came from in the text as written, so that what is found in the canonical
 * text is cut from the written one, character for character as the clinician had it.
 */
class CanonicalText {
public:
    explicit CanonicalText(const QString& written);

    /// The canonical spelling of `text`.
    static QString of(const QString& text);

    const QString& written() const { return m_written; }
    const QString& text() const { return m_text; }

    /// The occurrences of `needles` (canonicalised first) in the canonical text, as literals::claim() finds them;
    /// `options.reserved` is in the canonical text's positions too.
    QList<literals::Occurrence> claim(const QStringList& needles, const literals::ClaimOptions& options = {}) const;
    /// For each of `needles` (canonicalised first), the written stretch of its first occurrence in the canonical
    /// text, or nothing: one pass over the text for all of them.
    QList<std::optional<QString>> firstWritten(const QStringList& needles) const;
    /// `occurrences` of the canonical text as the stretches of the written text they came from.
    QList<literals::Occurrence> toWritten(QList<literals::Occurrence> occurrences) const;
    /// The written stretch that canonical [start, start + length) came from.
    QString writtenAt(qsizetype start, qsizetype length) const;

private:
    QString m_written;
    QString m_text;
    std::vector<qsizetype> m_from; ///< per canonical unit: where its written stretch starts
    std::vector<qsizetype> m_to;   ///< and where it ends
};

} // namespace vantrel
