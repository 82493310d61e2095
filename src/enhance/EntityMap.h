// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/LiteralOccurrences.h"
#include "enhance/CanonicalText.h"
#include "records/SpanCategory.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

/**
 * The identifiers one privacy pre-pass found and what stands for each in the text that leaves the machine:
 * one entry per distinct identifier (same category, same text once lower-cased, stripped of a leading title
 * and with its spaces collapsed), in order of first registration. Lives in memory for one enhance only.
 *
 * A placeholder stands for exactly one text. An identifier said in several ways ("Anna Quellan", "Anna",
 * "QUELLAN") gets a placeholder for each, so whatever a model adds, drops, repeats or reorders, each comes
 * back as the words it replaced.
 */
class EntityMap {
public:
    enum class Style {
        bracketedToken, ///< [PERSON_1], [DOB_1], … numbered per category
        pseudonym,      ///< fictitious values of the same kind
    };

    struct Entry {
        SpanCategory category = SpanCategory::personName;
        QString original; ///< the first spelling registered; what its placeholder restores to before any redact()
        QString placeholder;
        qint64 occurrences = 1; ///< registrations merged into this entry
        QStringList spellings;  ///< every distinct spelling merged, the first being `original`

        bool operator==(const Entry&) const = default;
    };

    explicit EntityMap(Style style = Style::bracketedToken) : m_style(style) {}

    Style style() const { return m_style; }
    const QList<Entry>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    /// The entry's placeholder for `text`, creating the entry or counting one more registration of it. Drug names
    /// are never identifiers: a drugName registration changes nothing and gives an empty text.
    QString registerSpan(SpanCategory category, const QString& text);

    /**
     * `text` with every spelling of every entry replaced, longer spellings first, so that a name inside a longer
     * one is replaced only where it stands alone. A spelling matches as a whole word, in any case and across any
     * spacing ("ANN  LEE" for "Ann Lee"), never inside a longer word ("Annexin"), and in the one spelling of
     * CanonicalText: "O’Brien" for "O'Brien", a decomposed "Zoë" for the composed one. A double-barrelled name
     * also matches without its hyphen, and an address without its commas (set out over lines). What is replaced
     * is the text as written.
     *
     * A person's name also stands for its given name and its surname said alone, and a one-word name for
     * itself, but only where the word stands capitalised as a name: not "a walker" for Walker, not "Graves'
     * disease" for Graves, not "in May" for May (standsAsName()).
     *
     * Each distinct text replaced gets its own placeholder: the entry's for the first the entry meets, a new one
     * of its category for each other. The same text keeps its placeholder over later calls.
     */
    QString redact(const QString& text);
    /// redact() of `text.written()`, read in the canonical spelling already made.
    QString redact(const CanonicalText& text);
    /// How redact() finds a whole spelling in a text; whatever must keep clear of identifiers searches the same way.
    static literals::ClaimOptions spellingMatch();
    /// Where redact() replaces in `text`, by start; each occurrence's `needle` is the index of its entry.
    QList<literals::Occurrence> occurrencesIn(const QString& text) const;
    QList<literals::Occurrence> occurrencesIn(const CanonicalText& text) const;

    struct Restored {
        QString text;
        /// Placeholder-shaped stretches left as the reply wrote them, distinct, in order: plain ones this map
        /// never issued (made up or renumbered), and ones it did issue but in a form that may be the dictation's
        /// or the model's own words ("Person 1", or a form a text given to redact() held). Bracketed style only.
        QStringList leftovers;
        /// The stretches of the reply that were put back, by start.
        QList<literals::Occurrence> putBack;
    };

    /**
     * `reply` with every placeholder put back as the one text it stands for, wherever and however often it
     * stands (the entry's original when redact() never issued it). Bracketed tokens are also taken in the forms
     * models write them (placeholderTokens(): "[person_1]", "[PERSON-1]", "PERSON 1"); pseudonyms only
     * exactly as made.
     */
    Restored restore(const QString& reply) const;
    /// Every placeholder this map issued: each entry's own and those redact() gave other spellings.
    QStringList issuedPlaceholders() const;

    /// The key under which two texts count as the same identifier: its canonical spelling, lower-cased, untitled.
    static QString normalizeEntityText(const QString& text);
    /// The `index`-th (from 0) placeholder of a category. In the pseudonym style a pool that has wrapped gets a
    /// numbered suffix, so two placeholders are never alike.
    static QString placeholderFor(SpanCategory category, qsizetype index, Style style);
    /// The pool value at `index` modulo the pool's size; nothing for a category without a pool.
    static std::optional<QString> surrogateValue(SpanCategory category, qsizetype index);

private:
    /// The placeholder of `text` as entry `entry` replaced it, issuing one when it has none yet.
    QString placeholderOf(qsizetype entry, const QString& text);
    /// For each of `forms`, whether a text given to redact() holds it as written, as a whole word.
    QList<bool> heldByRedactedTexts(const QStringList& forms) const;

    Style m_style;
    QList<Entry> m_entries;
    /// (category, normalized text) → index into m_entries, so a registration costs the same however many came first.
    QHash<std::pair<int, QString>, qsizetype> m_entryOf;
    QHash<int, qsizetype> m_issuedIn;                              ///< category → how many placeholders it has issued
    QHash<std::pair<qsizetype, QString>, QString> m_placeholderOf; ///< (entry, text replaced) → placeholder
    QHash<QString, QString> m_replacedBy;                          ///< placeholder → the text it replaced
    QStringList m_redactedTexts; ///< what redact() was given: the dictation's own words in a placeholder's shape
};

} // namespace vantrel
