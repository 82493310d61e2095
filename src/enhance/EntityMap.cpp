// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/EntityMap.h"

#include "core/LiteralOccurrences.h"

#include <algorithm>

namespace vantrel {

namespace {

QString tag(SpanCategory category) {
    switch (category) {
    case SpanCategory::personName:
        return QStringLiteral("PERSON");
    case SpanCategory::dateOfBirth:
        return QStringLiteral("DOB");
    case SpanCategory::address:
        return QStringLiteral("ADDRESS");
    case SpanCategory::phoneNumber:
        return QStringLiteral("PHONE");
    case SpanCategory::email:
        return QStringLiteral("EMAIL");
    case SpanCategory::medicareOrSSN:
        return QStringLiteral("ID");
    case SpanCategory::medicalRecordNumber:
        return QStringLiteral("MRN");
    case SpanCategory::drugName:
        return QStringLiteral("DRUG");
    }
    Q_UNREACHABLE();
    return {};
}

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
    if (pieces.size() >= 2) {
        needles.whole = {spelling, untitled};
        for (const QString& piece : {pieces.first(), pieces.last()}) {
            if (const QString word = bareWord(piece); word.size() >= 2)
                needles.parts.append(word);
        }
        return needles;
    }
    const QString word = pieces.isEmpty() ? QString() : bareWord(pieces.first());
    if (word.size() < 2)
        return {{spelling}, {}, {}};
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

/// The occurrences of `needles` in `text`, longer needles first, with `needle` set to `owners[needle]`.
QList<literals::Occurrence> claimFor(const QString& text, const QStringList& needles, const QList<qsizetype>& owners,
                                     const literals::ClaimOptions& options) {
    QStringList ordered;
    QList<qsizetype> orderedOwners;
    for (const qsizetype index : literals::longestFirst(needles)) {
        ordered.append(needles.at(index));
        orderedOwners.append(owners.at(index));
    }
    QList<literals::Occurrence> found = literals::claim(text, ordered, options);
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
    QString lower = text.toLower();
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
    return QLatin1Char('[') + tag(category) + QLatin1Char('_') + QString::number(index + 1) + QLatin1Char(']');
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
    const QString placeholder = placeholderFor(category, m_entriesIn[int(category)]++, m_style);
    m_entryOf.insert(key, m_entries.size());
    m_entries.append(Entry{category, text, placeholder, 1, {text}});
    return placeholder;
}

QList<literals::Occurrence> EntityMap::occurrencesIn(const QString& text) const {
    QStringList whole;
    QList<qsizetype> wholeOwners;
    QStringList words; // before the parts, so that a name said alone keeps its own entry
    QList<qsizetype> wordOwners;
    QStringList parts;
    QList<qsizetype> partOwners;
    for (qsizetype index = 0; index < m_entries.size(); ++index) {
        const Entry& entry = m_entries.at(index);
        for (const QString& spelling : entry.spellings) {
            if (entry.category != SpanCategory::personName) {
                whole.append(spelling);
                wholeOwners.append(index);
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
    literals::ClaimOptions options = spellingMatch();
    QList<literals::Occurrence> found = claimFor(text, whole, wholeOwners, options);
    // Words said alone come after every whole spelling, so that "Lee" of one name never splits "Ann Lee" of another.
    options.reserved = found;
    for (const literals::Occurrence& part : claimFor(text, words + parts, wordOwners + partOwners, options)) {
        if (standsAsName(text, part.start, part.length))
            found.append(part);
    }
    std::sort(found.begin(), found.end(),
              [](const literals::Occurrence& a, const literals::Occurrence& b) { return a.start < b.start; });
    return found;
}

literals::ClaimOptions EntityMap::spellingMatch() {
    literals::ClaimOptions options;
    options.wholeWords = true;
    options.anyCase = true;
    options.anySpacing = true;
    return options;
}

QString EntityMap::redact(const QString& text) {
    const QList<literals::Occurrence> found = occurrencesIn(text);
    m_replaced = QList<QStringList>(m_entries.size());
    QStringList placeholders;
    for (const Entry& entry : m_entries)
        placeholders.append(entry.placeholder);
    for (const literals::Occurrence& occurrence : found)
        m_replaced[occurrence.needle].append(text.mid(occurrence.start, occurrence.length));
    return literals::splice(text, found, placeholders);
}

bool EntityMap::standsAsName(const QString& text, qsizetype start, qsizetype length) {
    // A surname that names a disease, a sign or a manoeuvre is the clinical word there, not the person.
    static const QRegularExpression eponym(
        QStringLiteral("\\G(?:['\u2019]s?)?\\s+(?:disease|syndrome|sign|test|reflex|palsy|phenomenon|manoeuvre|"
                       "maneuver|procedure|operation|fracture|ulcer)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    if (length <= 0 || start < 0 || start + length > text.size() || !text.at(start).isUpper())
        return false;
    return !eponym.match(text, start + length).hasMatch();
}

const QRegularExpression& EntityMap::placeholderShape() {
    static const QRegularExpression shape = [] {
        QStringList tags;
        for (const SpanCategory category :
             {SpanCategory::personName, SpanCategory::dateOfBirth, SpanCategory::address, SpanCategory::phoneNumber,
              SpanCategory::email, SpanCategory::medicareOrSSN, SpanCategory::medicalRecordNumber})
            tags.append(tag(category));
        const QString tagGroup = QStringLiteral("(") + tags.join(QLatin1Char('|')) + QStringLiteral(")");
        QRegularExpression expression(QStringLiteral("\\[\\s*") + tagGroup + QStringLiteral("[_ ]?(\\d+)\\s*\\]|\\b") +
                                          tagGroup + QStringLiteral("_(\\d+)\\b"),
                                      QRegularExpression::CaseInsensitiveOption);
        expression.optimize();
        return expression;
    }();
    return shape;
}

QString EntityMap::restore(const QString& reply) const {
    QList<literals::Occurrence> found;
    if (m_style == Style::bracketedToken) {
        QHash<QString, qsizetype> entryOf;
        for (qsizetype index = 0; index < m_entries.size(); ++index)
            entryOf.insert(m_entries.at(index).placeholder, index);
        for (auto it = placeholderShape().globalMatch(reply); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const int group = match.capturedStart(1) >= 0 ? 1 : 3;
            const QString issued = QLatin1Char('[') + match.captured(group).toUpper() + QLatin1Char('_') +
                                   match.captured(group + 1) + QLatin1Char(']');
            if (const auto entry = entryOf.constFind(issued); entry != entryOf.cend())
                found.append(literals::Occurrence{match.capturedStart(), match.capturedLength(), *entry});
        }
    } else {
        QStringList placeholders;
        QList<qsizetype> owners;
        for (qsizetype index = 0; index < m_entries.size(); ++index) {
            placeholders.append(m_entries.at(index).placeholder);
            owners.append(index);
        }
        found = claimFor(reply, placeholders, owners, {});
    }
    QString out;
    out.reserve(reply.size());
    QList<qsizetype> used(m_entries.size(), 0);
    qsizetype from = 0;
    for (const literals::Occurrence& occurrence : found) {
        const QStringList replaced = m_replaced.value(occurrence.needle);
        const qsizetype nth = used[occurrence.needle]++;
        out += QStringView(reply).mid(from, occurrence.start - from);
        out += replaced.isEmpty() ? m_entries.at(occurrence.needle).original : replaced.value(nth, replaced.first());
        from = occurrence.start + occurrence.length;
    }
    out += QStringView(reply).mid(from);
    return out;
}

} // namespace vantrel
