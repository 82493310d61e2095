// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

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

    /// The paper's page, only when `url` is an http or https address with a host: anything else from the
    /// service (a file, a script or a custom scheme) is never handed to the browser.
    std::optional<QUrl> pageUrl() const;
};

} // namespace vantrel
