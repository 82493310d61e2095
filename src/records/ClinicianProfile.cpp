// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/ClinicianProfile.h"

#include "core/Json.h"

#include <QStringList>

namespace vantrel {

namespace {

// One table of the fields and their keys, so writing and reading cannot drift apart.
struct Field {
    const char16_t* key;
    // A pointer to member lets one loop reach the same field in whichever profile it is applied
    // to.
    QString ClinicianProfile::*member;
};

// A member without a row here would be neither written nor read, and `readable` would not count it
// as missing.
const Field fields[] = {
    {u"title", &ClinicianProfile::title},
    {u"name", &ClinicianProfile::name},
    {u"postNominals", &ClinicianProfile::postNominals},
    {u"specialty", &ClinicianProfile::specialty},
    {u"practiceName", &ClinicianProfile::practiceName},
    {u"address", &ClinicianProfile::address},
    {u"providerNumber", &ClinicianProfile::providerNumber},
    {u"phone", &ClinicianProfile::phone},
    {u"email", &ClinicianProfile::email},
};

// Blank text gives an empty string without the prefix, so `signatureBlock` can drop the line: "
// 1234 " with "Tel. " becomes "Tel. 1234", but "  " does not leave a bare "Tel. ".
QString prefixedUnlessEmpty(const QString& prefix, const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString() : prefix + trimmed;
}

} // namespace

QString ClinicianProfile::displayName() const {
    QStringList parts{title.trimmed(), name.trimmed()};
    // Empty parts go before the join, so a blank title with the name "Sam Wu" gives "Sam Wu"
    // without a leading space.
    parts.removeAll(QString());
    return parts.join(u' ');
}

QString ClinicianProfile::signatureBlock() const {
    QString nameLine = displayName();
    if (!postNominals.trimmed().isEmpty())
        nameLine += QStringLiteral(", ") + postNominals.trimmed();
    QStringList lines{nameLine,
                      specialty.trimmed(),
                      practiceName.trimmed(),
                      address.trimmed(),
                      prefixedUnlessEmpty(QStringLiteral("Provider No. "), providerNumber),
                      prefixedUnlessEmpty(QStringLiteral("Tel. "), phone),
                      email.trimmed()};
    // Only whole lines that are empty are dropped; line breaks inside the address survive. A
    // default profile, with just its title set, signs as "Dr".
    lines.removeAll(QString());
    return lines.join(u'\n');
}

QJsonObject ClinicianProfile::toJson() const {
    QJsonObject object;
    for (const Field& field : fields)
        object.insert(QString::fromUtf16(field.key), this->*field.member);
    return object;
}

ClinicianProfile ClinicianProfile::fromJson(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("ClinicianProfile"));
    ClinicianProfile profile;
    for (const Field& field : fields)
        profile.*field.member = reader.string(QString::fromUtf16(field.key));
    return profile;
}

ClinicianProfile::Readable ClinicianProfile::readable(const QJsonValue& value) {
    // For a value that is not an object, `toObject` gives an empty one, so the profile keeps its
    // defaults and `complete` stays false.
    Readable read{ClinicianProfile(), value.isObject()};
    const QJsonObject object = value.toObject();
    for (const Field& field : fields) {
        const QJsonValue stored = object.value(QString::fromUtf16(field.key));
        // A missing key is not a string either and keeps the default, so a missing title stays
        // "Dr" while a stored empty title replaces it.
        if (stored.isString())
            read.profile.*field.member = stored.toString();
        else
            read.complete = false;
    }
    return read;
}

} // namespace vantrel
