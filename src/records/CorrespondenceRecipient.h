// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace vantrel {

/// The addressee of a letter, as detected or confirmed.
struct CorrespondenceRecipient {
    enum class Role { gp, specialist, other };
    /// Where the recipient was found.
    enum class Source { document, dictation };

    QUuid id;
    QString name;
    Role role = Role::other;
    std::optional<QString> practice;
    QString evidence;
    Source source = Source::dictation;

    bool operator==(const CorrespondenceRecipient&) const = default;
};

} // namespace vantrel
