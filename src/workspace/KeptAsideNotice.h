// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vantrel {

/// What the clinician is told when saved lists could not be read and were kept aside (Settings::keptAside).
class KeptAsideNotice {
public:
    static QString title();
    /// Names the settings file and every aside key, so each copy can be found again.
    static QString text(const QStringList& asideKeys, const QString& settingsFile);
};

} // namespace vantrel
