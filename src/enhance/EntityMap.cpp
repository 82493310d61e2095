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

/// Replaces every occurrence of each needle with its stand-in, longer needles first, in one pass over `text`
/// (a stand-in is never searched again).
QString replaceLongestFirst(const QString& text, const QStringList& needles, const QStringList& standIns,
                            const literals::ClaimOptions& options = {}) {
    QStringList ordered;
    QStringList orderedStandIns;
    for (const qsizetype index : literals::longestFirst(needles)) {
        ordered.append(needles.at(index));
        orderedStandIns.append(standIns.at(index));
    }
    return literals::splice(text, literals::claim(text, ordered, options), orderedStandIns);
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

QString EntityMap::redact(const QString& text) const {
    QStringList spellings;
    QStringList placeholders;
    for (const Entry& entry : m_entries) {
        for (const QString& spelling : entry.spellings) {
            spellings.append(spelling);
            placeholders.append(entry.placeholder);
            // A name said once with its title is the same person without it.
            if (entry.category == SpanCategory::personName) {
                spellings.append(normalizeEntityText(spelling));
                placeholders.append(entry.placeholder);
            }
        }
    }
    return replaceLongestFirst(text, spellings, placeholders, spellingMatch());
}

literals::ClaimOptions EntityMap::spellingMatch() {
    literals::ClaimOptions options;
    options.wholeWords = true;
    options.anyCase = true;
    options.anySpacing = true;
    return options;
}

QString EntityMap::restore(const QString& reply) const {
    QStringList placeholders;
    QStringList originals;
    for (const Entry& entry : m_entries) {
        placeholders.append(entry.placeholder);
        originals.append(entry.original);
    }
    return replaceLongestFirst(reply, placeholders, originals);
}

} // namespace vantrel
