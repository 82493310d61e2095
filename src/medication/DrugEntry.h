// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vantrel {

/// One drug of the lexicon. Its group of names is `name`, then `aliases`, then `brands`; strengths never join it.
struct DrugEntry {
    QString name;        ///< as written in the lexicon, trimmed
    QStringList aliases; ///< other names of the same drug (international names)
    QStringList brands;
    QStringList strengths; ///< as written, e.g. "500 mg"

    /// The names that denote this drug, in group order.
    QStringList names() const { return QStringList{name} + aliases + brands; }

    bool operator==(const DrugEntry&) const = default;
};

} // namespace vantrel
