// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace vantrel {

/// One paper cited in a literature-search answer.
struct EvidencePaper {
    qint64 index = 0; ///< the reference number as written in the answer
    QString title;
    QString url;
    QString authors;
    std::optional<qint64> year;
    std::optional<qint64> citationCount;
    QString journal;
    QString abstract;

    bool operator==(const EvidencePaper&) const = default;

    /// "<authors>. <title without one trailing full stop>. <journal>[. <year>]. <url>"; empty parts keep
    /// their separators.
    QString citation() const;
};

} // namespace vantrel
