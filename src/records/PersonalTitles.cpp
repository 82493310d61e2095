// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/PersonalTitles.h"

namespace vantrel {

// Holds the one shared title list, built on the first call and returned by reference; entries must
// be lower-case to match lower-cased name runs.
const QStringList& personalTitles() {
    static const QStringList titles{QStringLiteral("mr"),   QStringLiteral("mrs"), QStringLiteral("ms"),
                                    QStringLiteral("miss"), QStringLiteral("dr"),  QStringLiteral("master"),
                                    QStringLiteral("mx"),   QStringLiteral("prof")};
    return titles;
}

} // namespace vantrel
