// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/KeptAsideNotice.h"

namespace vantrel {

// Builds the fixed title and the explanatory text of the notice; neither depends on any stored
// state.
QString KeptAsideNotice::title() { return QStringLiteral("Some saved lists could not be read"); }

QString KeptAsideNotice::text(const QStringList& asideKeys, const QString& settingsFile) {
    // Both values go in with one arg call, so a "%2" inside the file path stays literal.
    return QStringLiteral("Vantrel is using its built-in defaults in their place. Nothing was deleted: each "
                          "unreadable copy is kept in %1 under %2.")
        .arg(settingsFile, asideKeys.join(QStringLiteral(", ")));
}

} // namespace vantrel
