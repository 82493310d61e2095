// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/CorrespondenceRecipient.h"

#include "core/Json.h"

#include <QSet>
#include <QStringList>

namespace vantrel {

namespace {

// Turns recipients into display names, salutations and JSON, and reads them back. The salutation
// rests on two word sets, both in lower case because words are lowered before the lookup; titles
// keep their full stops, so "dr" and "dr." each need an entry. For JSON, `rawValue` supplies the
// text of a role or source, and the reverse lookups compare against that same text, so the two
// directions agree.
const QSet<QString> titles{"dr", "dr.", "prof", "prof.", "professor", "a/prof", "mr", "mrs", "ms", "miss"};

// College fellowships and medical degrees that follow a signature's name; compared without full stops.
const QSet<QString> credentials{"fracgp", "fracs",    "fracp", "franzco", "franzcp", "franzca",
                                "frcpa",  "franzcog", "mbbs",  "mbchb",   "md",      "phd"};

// Works on its own copy, so the caller's word keeps its punctuation: "F.R.A.C.P.," is compared as
// "fracp".
bool isCredential(QString word) {
    word.remove(QLatin1Char('.'));
    word.remove(QLatin1Char(','));
    return credentials.contains(word.toLower());
}

QString stripTrailingCommas(QString word) {
    while (word.endsWith(QLatin1Char(',')))
        word.chop(1);
    return word;
}

// The match is exact, including case, so "GP" is not read as the role stored as "gp".
std::optional<CorrespondenceRecipient::Role> roleFromRawValue(const QString& text) {
    for (CorrespondenceRecipient::Role role : CorrespondenceRecipient::allRoles) {
        if (rawValue(role) == text)
            return role;
    }
    return std::nullopt;
}

std::optional<CorrespondenceRecipient::Source> sourceFromRawValue(const QString& text) {
    // The sources are listed by hand; one added to the enum but not here would be written and then
    // refused on reading.
    for (CorrespondenceRecipient::Source source :
         {CorrespondenceRecipient::Source::document, CorrespondenceRecipient::Source::dictation}) {
        if (rawValue(source) == text)
            return source;
    }
    return std::nullopt;
}

} // namespace

// These texts are the stored form, so changing one makes records already written with it
// unreadable.
QString rawValue(CorrespondenceRecipient::Role role) {
    switch (role) {
    case CorrespondenceRecipient::Role::gp:
        return QStringLiteral("gp");
    case CorrespondenceRecipient::Role::specialist:
        return QStringLiteral("specialist");
    case CorrespondenceRecipient::Role::other:
        return QStringLiteral("other");
    }
    Q_UNREACHABLE();
}

QString rawValue(CorrespondenceRecipient::Source source) {
    switch (source) {
    case CorrespondenceRecipient::Source::document:
        return QStringLiteral("document");
    case CorrespondenceRecipient::Source::dictation:
        return QStringLiteral("dictation");
    }
    Q_UNREACHABLE();
}

QString CorrespondenceRecipient::displayName() const {
    switch (role) {
    case Role::gp:
        return name + QStringLiteral(" (GP)");
    case Role::specialist:
        return name + QStringLiteral(" (Specialist)");
    case Role::other:
        return name;
    }
    Q_UNREACHABLE();
}

QString CorrespondenceRecipient::salutation() const {
    // Skipping empty parts keeps doubled spaces from counting as words.
    QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2 || !titles.contains(words.first().toLower()))
        return QStringLiteral("Dear ") + name + QLatin1Char(',');
    // "Dr Sam Wu, FRACP" is signed with credentials; the surname stands before them.
    while (words.size() > 2 && isCredential(words.last()))
        words.removeLast();
    // "Dr Sam Wu, FRACP" loses "FRACP", leaving "Wu," as the last word, and the result is "Dear Dr
    // Wu,". The loop above stops at two words, so "Dr MD" still has a surname to use.
    const QString surname = stripTrailingCommas(words.last());
    return QStringLiteral("Dear ") + words.first() + QLatin1Char(' ') + surname + QLatin1Char(',');
}

QJsonObject CorrespondenceRecipient::toJson() const {
    QJsonObject object{{"id", json::uuidText(id)},
                       {"name", name},
                       {"role", rawValue(role)},
                       {"evidence", evidence},
                       {"source", rawValue(source)}};
    json::putOptional(object, QStringLiteral("practice"), practice);
    return object;
}

CorrespondenceRecipient CorrespondenceRecipient::fromJson(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("CorrespondenceRecipient"));
    CorrespondenceRecipient recipient;
    recipient.id = reader.uuid(QStringLiteral("id"));
    recipient.name = reader.string(QStringLiteral("name"));
    // A word that names no role fails the whole read instead of falling back to the default
    // `Role::other`, which would hide the bad value.
    const std::optional<Role> role = roleFromRawValue(reader.string(QStringLiteral("role")));
    if (!role)
        throw json::DecodeError("CorrespondenceRecipient: unknown role");
    recipient.role = *role;
    recipient.practice = reader.optionalString(QStringLiteral("practice"));
    recipient.evidence = reader.string(QStringLiteral("evidence"));
    const std::optional<Source> source = sourceFromRawValue(reader.string(QStringLiteral("source")));
    if (!source)
        throw json::DecodeError("CorrespondenceRecipient: unknown source");
    recipient.source = *source;
    return recipient;
}

} // namespace vantrel
