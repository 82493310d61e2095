// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/EntityMap.h"

#include "core/LiteralOccurrences.h"
#include "enhance/CanonicalText.h"
#include "enhance/NameWordSense.h"
#include "enhance/PlaceholderTokens.h"

#include <algorithm>

namespace vantrel {

namespace {

// Plainly fictitious values: invented names, the reserved ".invalid" domain, the mobile numbers the
// regulator keeps for drama, and card numbers no issuer uses.
const QStringList personPool{
    QStringLiteral("Alba Renwick"),  QStringLiteral("Corin Vale"),    QStringLiteral("Tamsin Ardley"),
    QStringLiteral("Jory Penhale"),  QStringLiteral("Isla Marrow"),   QStringLiteral("Ewan Trelisk"),
    QStringLiteral("Petra Ocksley"), QStringLiteral("Hollis Quarne"), QStringLiteral("Nell Farrant"),
    QStringLiteral("Ruan Castell"),  QStringLiteral("Wren Oldacre"),  QStringLiteral("Soren Blakewell"),
};
const QStringList datePool{
    QStringLiteral("3 February 1961"), QStringLiteral("17 August 1974"), QStringLiteral("29 May 1983"),
    QStringLiteral("11 October 1990"), QStringLiteral("6 January 1958"), QStringLiteral("22 June 2001"),
};
const QStringList addressPool{
    QStringLiteral("12 Wattlebird Lane, Emberley"),    QStringLiteral("48 Cobbler Street, Narrowdale"),
    QStringLiteral("7 Saltbush Road, Kestrel Plains"), QStringLiteral("115 Ironbark Avenue, Mellow Creek"),
    QStringLiteral("3 Quandong Court, Harrowfield"),   QStringLiteral("62 Lyrebird Parade, Stillwater"),
    QStringLiteral("29 Banksia Crescent, Orrin Bay"),  QStringLiteral("81 Tallowwood Drive, Fernmere"),
};
const QStringList phonePool{
    QStringLiteral("0491 570 006"), QStringLiteral("0491 570 156"), QStringLiteral("0491 570 157"),
    QStringLiteral("0491 570 158"), QStringLiteral("0491 570 159"), QStringLiteral("0491 570 110"),
    QStringLiteral("0491 570 313"), QStringLiteral("0491 570 737"),
};
const QStringList numberPool{
    QStringLiteral("9999 99999 1"),
    QStringLiteral("9999 99998 2"),
    QStringLiteral("9999 99997 3"),
    QStringLiteral("9999 99996 4"),
};

QStringList emailPool() {
    QStringList pool;
    for (const QString& name : personPool.first(6))
        pool.append(name.toLower().replace(QLatin1Char(' '), QLatin1Char('.')) + QStringLiteral("@example.invalid"));
    return pool;
}

const QStringList& pool(SpanCategory category) {
    static const QStringList emails = emailPool();
    static const QStringList none;
    switch (category) {
    case SpanCategory::personName:
        return personPool;
    case SpanCategory::dateOfBirth:
        return datePool;
    case SpanCategory::address:
        return addressPool;
    case SpanCategory::phoneNumber:
        return phonePool;
    case SpanCategory::email:
        return emails;
    case SpanCategory::medicareOrSSN:
    case SpanCategory::medicalRecordNumber:
        return numberPool;
    case SpanCategory::drugName:
        return none;
    }
    Q_UNREACHABLE();
    return none;
}

/// A word of a name without what clings to it when it is written in a list ("Quellan," in "Quellan, Anna").
QString bareWord(const QString& word) {
    qsizetype from = 0;
    qsizetype to = word.size();
    while (from < to && !word.at(from).isLetter())
        ++from;
    while (to > from && !word.at(to - 1).isLetter())
        --to;
    return word.mid(from, to - from);
}

/// How one person's spelling is searched for: the whole spellings in any case; a one-word name, and the given
/// name and surname of a longer one said alone, only where they stand as a name.
struct PersonNeedles {
    QStringList whole;
    QString word; ///< the name itself when it is one word
    QStringList parts;
};

PersonNeedles personNeedles(const QString& spelling) {
    // A name said once with its title is the same person without it.
    const QString untitled = EntityMap::normalizeEntityText(spelling);
    const QStringList pieces = untitled.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    PersonNeedles needles;
    // A double-barrelled name said or typed without its hyphen is the same name.
    if (untitled.contains(QLatin1Char('-')))
        needles.whole.append(QString(untitled).replace(QLatin1Char('-'), QLatin1Char(' ')));
    if (pieces.size() >= 2) {
        needles.whole += QStringList{spelling, untitled};
        for (const QString& piece : {pieces.first(), pieces.last()}) {
            if (const QString word = bareWord(piece); word.size() >= 2)
                needles.parts.append(word);
        }
        return needles;
    }
    const QString word = pieces.isEmpty() ? QString() : bareWord(pieces.first());
    if (word.size() < 2)
        return {needles.whole + QStringList{spelling}, {}, {}};
    // Said with its title it is taken whole ("Mrs Walker"). Alone, a word written with a capital is a name only
    // where it stands as one ("Walker", not "a walker"); one the check found in lower case is taken in any case.
    if (untitled != spelling.toLower().simplified())
        needles.whole.append(spelling);
    if (bareWord(spelling.simplified().section(QLatin1Char(' '), -1)).front().isUpper())
        needles.word = word;
    else
        needles.whole.append(untitled);
    return needles;
}

/// The occurrences of `needles` in the canonical text, longer needles first, with `needle` set to
/// `owners[needle]`.
QList<literals::Occurrence> claimFor(const CanonicalText& text, const QStringList& needles,
                                     const QList<qsizetype>& owners, const literals::ClaimOptions& options) {
    QStringList ordered;
    QList<qsizetype> orderedOwners;
    for (const qsizetype index : literals::longestFirst(needles)) {
        ordered.append(needles.at(index));
        orderedOwners.append(owners.at(index));
    }
    QList<literals::Occurrence> found = text.claim(ordered, options);
    for (literals::Occurrence& occurrence : found)
        occurrence.needle = orderedOwners.at(occurrence.needle);
    return found;
}

} // namespace

QString EntityMap::normalizeEntityText(const QString& text) {
    static const QStringList titles{QStringLiteral("dr."),  QStringLiteral("dr "),  QStringLiteral("mr."),
                                    QStringLiteral("mr "),  QStringLiteral("mrs."), QStringLiteral("mrs "),
                                    QStringLiteral("ms."),  QStringLiteral("ms "),  QStringLiteral("prof."),
                                    QStringLiteral("prof ")};
    QString lower = CanonicalText::of(text).toLower();
    for (const QString& title : titles) {
        if (lower.startsWith(title)) {
            lower.remove(0, title.size());
            break;
        }
    }
    return lower.simplified();
}

std::optional<QString> EntityMap::surrogateValue(SpanCategory category, qsizetype index) {
    const QStringList& values = pool(category);
    if (values.isEmpty())
        return std::nullopt;
    return values.at(index % values.size());
}

QString EntityMap::placeholderFor(SpanCategory category, qsizetype index, Style style) {
    if (style == Style::pseudonym) {
        if (const std::optional<QString> value = surrogateValue(category, index)) {
            const qsizetype round = index / pool(category).size();
            return round == 0 ? *value : *value + QLatin1Char(' ') + QString::number(round + 1);
        }
    }
    return QLatin1Char('[') + placeholderTag(category) + QLatin1Char('_') + QString::number(index + 1) +
           QLatin1Char(']');
}

QString EntityMap::registerSpan(SpanCategory category, const QString& text) {
    if (category == SpanCategory::drugName)
        return {};
    const std::pair<int, QString> key{int(category), normalizeEntityText(text)};
    if (const auto found = m_entryOf.constFind(key); found != m_entryOf.cend()) {
        Entry& entry = m_entries[*found];
        ++entry.occurrences;
        if (!entry.spellings.contains(text))
            entry.spellings.append(text);
        return entry.placeholder;
    }
    const QString placeholder = placeholderFor(category, m_issuedIn[int(category)]++, m_style);
    m_entryOf.insert(key, m_entries.size());
    m_entries.append(Entry{category, text, placeholder, 1, {text}});
    return placeholder;
}

QList<literals::Occurrence> EntityMap::occurrencesIn(const QString& text) const {
    return occurrencesIn(CanonicalText(text));
}

QList<literals::Occurrence> EntityMap::occurrencesIn(const CanonicalText& canonical) const {
    QStringList whole;
    QList<qsizetype> wholeOwners;
    QStringList words; // before the parts, so that a name said alone keeps its own entry
    QList<qsizetype> wordOwners;
    QStringList parts;
    QList<qsizetype> partOwners;
    for (qsizetype index = 0; index < m_entries.size(); ++index) {
        const Entry& entry = m_entries.at(index);
        for (const QString& written : entry.spellings) {
            const QString spelling = CanonicalText::of(written);
            if (entry.category != SpanCategory::personName) {
                whole.append(spelling);
                wholeOwners.append(index);
                // An address set out over lines loses its commas: "12 Wattle St" / "Emberley".
                if (entry.category == SpanCategory::address && spelling.contains(QLatin1Char(','))) {
                    whole.append(QString(spelling).remove(QLatin1Char(',')).simplified());
                    wholeOwners.append(index);
                }
                continue;
            }
            const PersonNeedles needles = personNeedles(spelling);
            whole += needles.whole;
            wholeOwners += QList<qsizetype>(needles.whole.size(), index);
            if (!needles.word.isEmpty()) {
                words.append(needles.word);
                wordOwners.append(index);
            }
            parts += needles.parts;
            partOwners += QList<qsizetype>(needles.parts.size(), index);
        }
    }
    // Compared in one spelling, so that a name written with another apostrophe, dash or composition of its letters
    // is the same name; what is replaced is the text as written.
    literals::ClaimOptions options = spellingMatch();
    QList<literals::Occurrence> found = claimFor(canonical, whole, wholeOwners, options);
    // Words said alone come after every whole spelling, so that "Lee" of one name never splits "Ann Lee" of another.
    options.reserved = found;
    for (const literals::Occurrence& part : claimFor(canonical, words + parts, wordOwners + partOwners, options)) {
        if (standsAsName(canonical.text(), part.start, part.length))
            found.append(part);
    }
    std::sort(found.begin(), found.end(),
              [](const literals::Occurrence& a, const literals::Occurrence& b) { return a.start < b.start; });
    return canonical.toWritten(found);
}

literals::ClaimOptions EntityMap::spellingMatch() {
    literals::ClaimOptions options;
    options.wholeWords = true;
    options.anyCase = true;
    options.anySpacing = true;
    return options;
}

QString EntityMap::redact(const QString& text) { return redact(CanonicalText(text)); }

QString EntityMap::redact(const CanonicalText& canonical) {
    const QString& text = canonical.written();
    QList<literals::Occurrence> found = occurrencesIn(canonical);
    QStringList placeholders;
    for (qsizetype index = 0; index < found.size(); ++index) {
        literals::Occurrence& occurrence = found[index];
        placeholders.append(placeholderOf(occurrence.needle, text.mid(occurrence.start, occurrence.length)));
        occurrence.needle = index;
    }
    m_redactedTexts.append(text);
    return literals::splice(text, found, placeholders);
}

QString EntityMap::placeholderOf(qsizetype entry, const QString& text) {
    const std::pair<qsizetype, QString> key{entry, text};
    if (const auto issued = m_placeholderOf.constFind(key); issued != m_placeholderOf.cend())
        return *issued;
    const Entry& owner = m_entries.at(entry);
    const QString placeholder = m_replacedBy.contains(owner.placeholder)
                                    ? placeholderFor(owner.category, m_issuedIn[int(owner.category)]++, m_style)
                                    : owner.placeholder;
    m_placeholderOf.insert(key, placeholder);
    m_replacedBy.insert(placeholder, text);
    return placeholder;
}

QList<bool> EntityMap::heldByRedactedTexts(const QStringList& forms) const {
    QList<bool> held(forms.size(), false);
    literals::ClaimOptions options;
    options.wholeWords = true;
    for (const QString& text : m_redactedTexts) {
        const QList<bool> found = literals::occurring(text, forms, options);
        for (qsizetype index = 0; index < forms.size(); ++index)
            held[index] = held.at(index) || found.at(index);
    }
    return held;
}

QStringList EntityMap::issuedPlaceholders() const {
    QStringList issued;
    for (const Entry& entry : m_entries)
        issued.append(entry.placeholder);
    for (auto it = m_replacedBy.cbegin(); it != m_replacedBy.cend(); ++it) {
        if (!issued.contains(it.key()))
            issued.append(it.key());
    }
    return issued;
}

EntityMap::Restored EntityMap::restore(const QString& reply) const {
    // What each placeholder stands for: the one text it replaced, or its entry's original where redact() met none.
    QHash<QString, QString> standsFor = m_replacedBy;
    for (const Entry& entry : m_entries) {
        if (!standsFor.contains(entry.placeholder))
            standsFor.insert(entry.placeholder, entry.original);
    }
    Restored restored;
    QList<literals::Occurrence> found;
    QStringList texts;
    if (m_style == Style::bracketedToken) {
        const QList<PlaceholderToken> tokens = placeholderTokens(reply);
        QStringList written;
        for (const PlaceholderToken& token : tokens)
            written.append(reply.mid(token.start, token.length));
        const QList<bool> dictated = heldByRedactedTexts(written);
        for (qsizetype index = 0; index < tokens.size(); ++index) {
            const PlaceholderToken& token = tokens.at(index);
            const auto text = standsFor.constFind(token.issued);
            const bool issued = text != standsFor.cend();
            // Only a form no prose could have written is put back. One that prose could have is named when this
            // map issued its placeholder; a plain one it never issued was made up or renumbered by the model.
            // The dictation's own words in that shape may be what the model echoes.
            const bool unmistakable = token.plain && !dictated.at(index);
            if (issued && unmistakable) {
                found.append({token.start, token.length, texts.size()});
                texts.append(*text);
            } else if ((issued || unmistakable) && !restored.leftovers.contains(written.at(index))) {
                restored.leftovers.append(written.at(index));
            }
        }
    } else {
        QStringList placeholders = standsFor.keys();
        std::sort(placeholders.begin(), placeholders.end());
        QStringList ordered;
        for (const qsizetype index : literals::longestFirst(placeholders)) {
            ordered.append(placeholders.at(index));
            texts.append(standsFor.value(placeholders.at(index)));
        }
        found = literals::claim(reply, ordered);
    }
    restored.text = literals::splice(reply, found, texts);
    restored.putBack = std::move(found);
    return restored;
}

} // namespace vantrel
