// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/EvidencePaper.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

/// One parsed literature-search answer.
struct EvidenceSearchResult {
    QString query;                 ///< the question as sent
    std::optional<QString> header; ///< the first non-empty line before the first paper
    QList<EvidencePaper> papers;   ///< in the order of the answer
    QString rawText;               ///< the answer exactly as received

    bool operator==(const EvidenceSearchResult&) const = default;
};

} // namespace vantrel
