// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vantrel {

/// The patient a session or a saved history item concerns. An empty text means the detail was not given.
struct PatientIdentity {
    QString name;
    QString dob;
    QString mobile;
    QString address;

    bool operator==(const PatientIdentity&) const = default;

    /// "RE: <name>", then ", DOB <dob>" when a date of birth is given; only the ends are trimmed.
    QString displayLine() const;

    /// "<last-name token>|<dob digits>", or nothing when the date has fewer than 6 digits or the token fewer
    /// than 2 characters. Equal keys mean the same patient across history items.
    std::optional<QString> patientKey() const;

    /// The last lower-cased run of letters and hyphens of `name` that is not a title ("mr", "dr", …).
    static std::optional<QString> lastNameToken(const QString& name);

    /// All four keys, always written.
    QJsonObject toJson() const;
    /// All four keys required; throws json::DecodeError.
    static PatientIdentity fromJson(const QJsonValue& value);
};

} // namespace vantrel
