// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/LiteralOccurrences.h"
#include "records/SpanCategory.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

/**
 * The identifiers one privacy pre-pass found and what stands for each in the text that leaves the machine:
 * one entry per distinct identifier (same category, same text once lower-cased, stripped of a leading title
 * and with its spaces collapsed), in order of first registration. Lives in memory for one enhance only.
 */
class EntityMap {
public:
    enum class Style {
        bracketedToken, ///< [PERSON_1], [DOB_1], … numbered per category
        pseudonym,      ///< fictitious values of the same kind
    };

    struct Entry {
        SpanCategory category = SpanCategory::personName;
        QString original; ///< the first spelling registered; what restoration puts back
        QString placeholder;
        qint64 occurrences = 1; ///< registrations merged into this entry
        QStringList spellings;  ///< every distinct spelling merged, the first being `original`

        bool operator==(const Entry&) const = default;
    };

    explicit EntityMap(Style style = Style::bracketedToken) : m_style(style) {}

    Style style() const { return m_style; }
    const QList<Entry>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    /// The placeholder for `text`, creating its entry or counting one more registration of it. Drug names are
    /// never identifiers: a drugName registration changes nothing and gives an empty text.
    QString registerSpan(SpanCategory category, const QString& text);

    /**
     * `text` with every spelling of every entry replaced by its placeholder, longer spellings first, so that a
     * name inside a longer one is replaced only where it stands alone. A spelling matches as a whole word, in
     * any case and across any spacing ("ANN  LEE" for "Ann Lee"), never inside a longer word ("Annexin").
     *
     * A person's name also stands for its given name and its surname said alone, and a one-word name for
     * itself, but only where the word stands capitalised as a name: not "a walker" for Walker, not "Graves'
     * disease" for Graves (see standsAsName()). Remembers what each placeholder replaced, occurrence by
     * occurrence, for restore().
     */
    QString redact(const QString& text);
    /// How redact() finds a whole spelling in a text; whatever must keep clear of identifiers searches the same way.
    static literals::ClaimOptions spellingMatch();
    /// Where redact() replaces in `text`, by start; each occurrence's `needle` is the index of its entry.
    QList<literals::Occurrence> occurrencesIn(const QString& text) const;

    /**
     * `reply` with every placeholder put back as the words it replaced stood in the text: its n-th occurrence
     * as the n-th that redact() replaced, any further one as the first (the entry's original when redact() met
     * none). Bracketed tokens are also taken in the forms models write them, placeholderShape() ("[person_1]",
     * "[PERSON 1]", "PERSON_1"), but only those this map issued; pseudonyms only exactly as made.
     */
    QString restore(const QString& reply) const;

    /// Text shaped like a bracketed placeholder, whoever issued it: any capitals, a space or nothing for the
    /// underscore, spaces inside the brackets, or no brackets (then with the underscore).
    static const QRegularExpression& placeholderShape();
    /// Whether the name word at `start` (`length` units) of `text` stands as a name: it begins with a capital
    /// and no eponym follows it ("'s disease", "' disease", "syndrome", "sign", …).
    static bool standsAsName(const QString& text, qsizetype start, qsizetype length);

    /// The key under which two texts count as the same identifier.
    static QString normalizeEntityText(const QString& text);
    /// The placeholder of the entry that is the `index`-th (from 0) of its category. In the pseudonym style a
    /// pool that has wrapped gets a numbered suffix, so two entries never share a placeholder.
    static QString placeholderFor(SpanCategory category, qsizetype index, Style style);
    /// The pool value at `index` modulo the pool's size; nothing for a category without a pool.
    static std::optional<QString> surrogateValue(SpanCategory category, qsizetype index);

private:
    Style m_style;
    QList<Entry> m_entries;
    /// (category, normalized text) → index into m_entries, so a registration costs the same however many came first.
    QHash<std::pair<int, QString>, qsizetype> m_entryOf;
    QHash<int, qsizetype> m_entriesIn; ///< category → how many entries it has
    QList<QStringList> m_replaced;     ///< per entry, what the last redact() replaced, in text order
};

} // namespace vantrel
