// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace vantrel {

/// The addressee of a letter, as detected or confirmed.
struct CorrespondenceRecipient {
    enum class Role { gp, specialist, other };
    /// Where the recipient was found.
    enum class Source { document, dictation };

    static constexpr std::array allRoles{Role::gp, Role::specialist, Role::other};

    QUuid id;
    QString name; ///< as written, title included ("Dr John Jones")
    Role role = Role::other;
    std::optional<QString> practice;
    QString evidence; ///< the snippet of the source letter that names the recipient; may be empty
    Source source = Source::dictation;

    bool operator==(const CorrespondenceRecipient&) const = default;

    /// The name as written, followed by " (GP)" or " (Specialist)" for those roles.
    QString displayName() const;

    /**
     * "Dear " + title + " " + surname + "," when the name starts with a title ("Dr", "Prof.", "A/Prof", "Ms",
     * …, any case) and has another word; "Dear " + the whole name + "," otherwise. Words are split at spaces
     * only. Trailing credentials ("FRACP", "MBBS", …) are not taken for the surname, and the commas that
     * set them off are dropped.
     */
    QString salutation() const;

    /// "practice" is left out when absent.
    QJsonObject toJson() const;
    /// Every key but "practice" required; an unknown role or source fails. Throws json::DecodeError.
    static CorrespondenceRecipient fromJson(const QJsonValue& value);
};

QString rawValue(CorrespondenceRecipient::Role role);
QString rawValue(CorrespondenceRecipient::Source source);

} // namespace vantrel
