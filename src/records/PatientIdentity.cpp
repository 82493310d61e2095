// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/PatientIdentity.h"

#include "core/Json.h"
#include "records/PersonalTitles.h"

namespace vantrel {

// Builds from a patient's details a reference line and a key for matching records, and converts
// the four texts to and from JSON. The key joins the token that lastNameToken() picks from `name`
// to the digits of `dob`.
QString PatientIdentity::displayLine() const {
    QString line = QStringLiteral("RE: ") + name.trimmed();
    const QString trimmedDob = dob.trimmed();
    if (!trimmedDob.isEmpty())
        line += QStringLiteral(", DOB ") + trimmedDob;
    return line;
}

std::optional<QString> PatientIdentity::lastNameToken(const QString& name) {
    std::optional<QString> last;
    QString run;
    // Ends the current run and keeps it unless it is empty or a title, so "Smith, Dr" still gives
    // "smith".
    const auto closeRun = [&] {
        if (!run.isEmpty() && !personalTitles().contains(run))
            last = run;
        run.clear();
    };
    const QString lower = name.toLower();
    // Iterate by code point so letters outside the Basic Multilingual Plane stay whole.
    for (const char32_t codePoint : lower.toUcs4()) {
        if (QChar::isLetter(codePoint) || codePoint == U'-')
            run += QString::fromUcs4(&codePoint, 1);
        else
            closeRun();
    }
    // A name that ends in a letter leaves its last run open, so it is closed here.
    closeRun();
    return last;
}

std::optional<QString> PatientIdentity::patientKey() const {
    QString digits;
    for (const char32_t codePoint : dob.toUcs4()) {
        if (QChar::isDigit(codePoint))
            digits += QString::fromUcs4(&codePoint, 1);
    }
    // The digits keep their written order and no date is parsed: "Dr Jane Smith" with "03/04/1961"
    // gives "smith|03041961".
    if (digits.size() < 6)
        return std::nullopt;
    const std::optional<QString> token = lastNameToken(name);
    if (!token || token->size() < 2)
        return std::nullopt;
    return *token + QLatin1Char('|') + digits;
}

QJsonObject PatientIdentity::toJson() const {
    return {{QStringLiteral("name"), name},
            {QStringLiteral("dob"), dob},
            {QStringLiteral("mobile"), mobile},
            {QStringLiteral("address"), address}};
}

PatientIdentity PatientIdentity::fromJson(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("PatientIdentity"));
    return {reader.string(QStringLiteral("name")), reader.string(QStringLiteral("dob")),
            reader.string(QStringLiteral("mobile")), reader.string(QStringLiteral("address"))};
}

} // namespace vantrel
