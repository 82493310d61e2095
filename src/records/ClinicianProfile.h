// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QString>

namespace vantrel {

/// The clinician's letterhead details: how the clinician is addressed and the lines that sign a letter.
struct ClinicianProfile {
    QString title = QStringLiteral("Dr"); ///< form of address before the name
    QString name;
    QString postNominals;
    QString specialty;
    QString practiceName;
    QString address; ///< may span several lines
    QString providerNumber;
    QString phone;
    QString email;

    bool operator==(const ClinicianProfile&) const = default;

    /// Trimmed title and name, the empty ones left out, joined by one space.
    QString displayName() const;
    /// The sign-off lines (name line, specialty, practice, address, provider number, phone, e-mail), each
    /// trimmed and left out when empty, joined by line feeds.
    QString signatureBlock() const;

    /// All nine keys, always written.
    QJsonObject toJson() const;
    /// All nine keys required, each a string; throws json::DecodeError otherwise.
    static ClinicianProfile fromJson(const QJsonValue& value);

    /// What a stored profile gave: each field stored as a string, the default for the others.
    struct Readable;
    /// Reads every field it can of `value`; `complete` says whether that was all nine.
    static Readable readable(const QJsonValue& value);
};

struct ClinicianProfile::Readable {
    ClinicianProfile profile;
    bool complete = false; ///< every field was there, as a string
};

} // namespace vantrel
